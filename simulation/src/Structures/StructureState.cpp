/*
 * Holds a building as a map of stories by index, negative below ground, and passes element
 * generation and drawing on to each story. It also writes the building to a binary stream and
 * reads it back, taking over the result once all of it has been read. StructureComponent puts a
 * building into the scene: on activation it makes a small sample when none exists yet, generates
 * the elements and then collects them in one clutter under its own scene node. Generation has to
 * come before collecting. SelectedEntityState stands apart from this and fades a highlight in and
 * out.
 */
#include <algorithm>

#include "../SimulationLog.h"
#include "Serkala/Structures/Structure.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace Serkala {

using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

// StructureState

StructureState::StructureState(int storiesBelow, int storiesAbove, int tilesX, int tilesZ, int north, int south,
                               int west, int east, BuildingStyle* style)
    : mBuildingStyle(style), mStoriesBelow(storiesBelow), mStoriesAbove(storiesAbove), mTilesX(tilesX),
      mTilesZ(tilesZ), mMarginNorth(north), mMarginSouth(south), mMarginWest(west), mMarginEast(east)
{
    // Both ends are included: two stories below and two above give -2 to 2, five in all. A null
    // style is accepted here; generating or drawing then throws.
    for (int i = -storiesBelow; i <= storiesAbove; ++i)
        mStories[i] = new StructureStory(storyTypeOf(i, storiesAbove), tilesX, tilesZ, north, south, west, east);
}

// Ground is tested before Top, so with storiesAbove = 0 story 0 is Ground and the building has no
// Top. With storiesAbove = 2, story 1 is Middle and story 2 is Top. The stream format depends on
// this, as Top stories are not stored.
StoryType StructureState::storyTypeOf(int index, int storiesAbove)
{
    if (index < 0)
        return Below;
    if (index == 0)
        return Ground;
    return index < storiesAbove ? Middle : Top;
}

StructureStory* StructureState::getStory(int index) const
{
    auto it = mStories.find(index);
    return it == mStories.end() ? nullptr : it->second.get();
}

StructureTile* StructureState::getTile(int story, int x, int z) const
{
    StructureStory* found = getStory(story);
    return found ? found->getTile(x, z) : nullptr;
}

void StructureState::getMargins(int& north, int& south, int& west, int& east) const
{
    north = mMarginNorth;
    south = mMarginSouth;
    west = mMarginWest;
    east = mMarginEast;
}

void StructureState::generateRequiredElements()
{
    if (!mBuildingStyle)
        throw ZylEngine::Exception("A structure cannot generate its elements without a building style.");
    for (auto& [index, story] : mStories) {
        story->generateRequiredElements(*mBuildingStyle, index, mTilesX, mTilesZ, mMarginNorth, mMarginSouth,
                                        mMarginWest, mMarginEast);
        // A roof belongs to the story above the one it covers: generateRoof for index 1 looks at
        // story 0. With stories up to 2, the calls for 1 and 2 cover stories 0 and 1.
        if (index >= 1)
            story->generateRoof(*mBuildingStyle, *this, index, mTilesX, mTilesZ, mMarginNorth, mMarginSouth,
                                mMarginWest, mMarginEast, true);
    }
}

void StructureState::addRenderablesToBatch(ZylGraphics::Clutter& clutter, bool interior, bool exterior, int minStory,
                                           int maxStory, bool walls, bool ceilings, bool roofs, const std::string& name)
{
    if (!mBuildingStyle)
        throw ZylEngine::Exception("A structure cannot be drawn without a building style.");
    for (auto& [index, story] : mStories)
        if (index >= minStory && index <= maxStory)
            story->addRenderablesToBatch(index, mTilesX, mTilesZ, mMarginNorth, mMarginSouth, mMarginWest,
                                         mMarginEast, clutter, *mBuildingStyle, interior, exterior, walls, ceilings,
                                         roofs, name);
    logSimulationEvent("All renderables in structure added to clutter batch.  Count: " +
                       ZylEngine::Tools::IntToString(clutter.getMaterialGroupCount()));
}

void StructureState::addRenderablesToBatches(StructureStory::BatchMap& batches, int blockSize, bool interior,
                                             bool exterior, int minStory, int maxStory, bool walls, bool ceilings,
                                             bool roofs, const std::string& name)
{
    if (!mBuildingStyle)
        throw ZylEngine::Exception("A structure cannot be drawn without a building style.");
    for (auto& [index, story] : mStories)
        if (index >= minStory && index <= maxStory)
            story->addRenderablesToBatches(index, mTilesX, mTilesZ, mMarginNorth, mMarginSouth, mMarginWest,
                                           mMarginEast, batches, *mBuildingStyle, blockSize, interior, exterior, walls,
                                           ceilings, roofs, name);
}

void StructureState::writeStream(ZylEngine::Base::Stream& stream) const
{
    // readStream takes these eight numbers back in the same order, so the two lists must change
    // together. The building style is not part of the stream.
    for (int count : {mStoriesBelow, mStoriesAbove, mTilesX, mTilesZ, mMarginNorth, mMarginSouth, mMarginWest,
                      mMarginEast})
        ZylEngine::WriteStream<int>(stream, count);
    // Written for a cell without a tile, so that the number of records per story depends on the
    // header alone. With 10 tiles and margins of 1, x and z each run from -11 to 10, which gives
    // 22 * 22 = 484 records.
    const StructureTile blank;
    for (const auto& [index, story] : mStories) {
        if (story->getStoryType() == Top)
            continue;
        ZylEngine::WriteStream<int>(stream, index);
        for (int x = -(mMarginWest + mTilesX); x <= mMarginEast + mTilesX - 1; ++x)
            for (int z = -(mMarginNorth + mTilesZ); z <= mMarginSouth + mTilesZ - 1; ++z) {
                const StructureTile* tile = story->getTile(x, z);
                (tile ? *tile : blank).writeStream(stream);
            }
    }
}

void StructureState::readStream(const ZylEngine::Base::Stream& stream)
{
    // Mended: the counts were taken as they came and each read went straight into the building,
    // so a damaged stream could ask for gigabytes, or stop half way and leave a building that
    // no longer matched its own form. The building is now read whole into a new one, bounded,
    // and taken over only at the end.
    int counts[8];
    for (int& count : counts)
        ZylEngine::ReadStream<int>(stream, count);
    const auto [below, above, tilesX, tilesZ, north, south, west, east] =
        std::tuple(counts[0], counts[1], counts[2], counts[3], counts[4], counts[5], counts[6], counts[7]);
    auto within = [](int value, int limit) { return value >= 0 && value <= limit; };
    // Each number is bounded before the sum is formed, and || stops at the first failure, so a
    // huge value does not reach the addition.
    if (!within(below, MaxStories) || !within(above, MaxStories) || below + above + 1 > MaxStories)
        throw ZylEngine::Exception("A structure stream asks for more than " +
                                   ZylEngine::Tools::IntToString(MaxStories) + " stories.");
    if (!within(north, MaxMargin) || !within(south, MaxMargin) || !within(west, MaxMargin) || !within(east, MaxMargin))
        throw ZylEngine::Exception("A structure stream's margins lie outside 0 … " +
                                   ZylEngine::Tools::IntToString(MaxMargin) + ".");
    // 2 * tilesX + west + east is the real number of columns, as there are tilesX of them on each
    // side of zero: 2 * 10 + 1 + 1 = 22.
    if (!within(tilesX, MaxTilesPerAxis) || !within(tilesZ, MaxTilesPerAxis) ||
        2 * tilesX + west + east > MaxTilesPerAxis || 2 * tilesZ + north + south > MaxTilesPerAxis)
        throw ZylEngine::Exception("A structure stream asks for more than " +
                                   ZylEngine::Tools::IntToString(MaxTilesPerAxis) + " tiles per axis.");

    // Mended: every story's grid was built before a tile was read, so a 32-byte header within
    // these bounds cost about 100 MB a story before the stream ran out. The tiles are now made
    // as they arrive, and the top story (not stored) is built once the others were read whole.
    RefPointer<StructureState> read(new StructureState());
    for (int index = -below; index <= above; ++index) {
        const StoryType type = storyTypeOf(index, above);
        if (type == Top) {
            read->mStories[index] = new StructureStory(type, tilesX, tilesZ, north, south, west, east);
            continue;
        }
        // The writer walks a map sorted by index, so the stories arrive from the lowest to the
        // highest. Another number here means that the stream and its header do not fit together,
        // and loading stops.
        int storedIndex = 0;
        ZylEngine::ReadStream<int>(stream, storedIndex);
        if (storedIndex != index)
            throw ZylEngine::Exception("A structure stream holds story " + ZylEngine::Tools::IntToString(storedIndex) +
                                       " where story " + ZylEngine::Tools::IntToString(index) + " belongs.");
        RefPointer<StructureStory> story(new StructureStory());
        story->mStoryType = type;
        read->mStories[index] = story;
        for (int x = -(west + tilesX); x <= east + tilesX - 1; ++x) {
            auto& column = story->mTiles[x];
            for (int z = -(north + tilesZ); z <= south + tilesZ - 1; ++z) {
                RefPointer<StructureTile> tile(new StructureTile());
                tile->readStream(stream);
                column[z] = tile;
            }
        }
    }
    // Up to here nothing in this object has changed, so an exception leaves the old building
    // complete. The swap hands the old stories to the temporary building, which lets go of them at
    // the end of the function. mBuildingStyle stays as it was.
    mStories.swap(read->mStories);
    mStoriesBelow = below;
    mStoriesAbove = above;
    mTilesX = tilesX;
    mTilesZ = tilesZ;
    mMarginNorth = north;
    mMarginSouth = south;
    mMarginWest = west;
    mMarginEast = east;
    ++mVersion;
}

// StructureComponent

namespace {

RefPointer<BuildingStyle> readStyleFile()
{
    auto& resources =
        dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
    std::string text;
    resources.getTextResourceContents(StructureComponent::StyleFile, text);
    // The style file holds plain values only: objects named in it are not created.
    ZylEngine::Tools::ValueMap values;
    ZylEngine::Tools::readValueMapFromJSON(text, values, false, false, false);
    RefPointer<BuildingStyle> style(new BuildingStyle(true));
    style->readFromValueMap(values);
    return style;
}

} // namespace

StructureComponent::StructureComponent() : SimulationObjectComponent("") {}

StructureComponent::StructureComponent(const ZylEngine::Tools::ValueMap&) : SimulationObjectComponent("") {}

StructureComponent::~StructureComponent() = default;

void* StructureComponent::factory(const ZylEngine::Tools::ValueMap& values)
{
    return new StructureComponent(values);
}

// Makes a building on first use: 20 by 20 buildable tiles per story with a margin of 1. Once this
// has run, onActivateClient finds a building and does not lay out its sample.
StructureState* StructureComponent::getStructureState()
{
    if (!mStructureState)
        mStructureState = new StructureState(2, 2, 10, 10, 1, 1, 1, 1, readStyleFile().get());
    return mStructureState.get();
}

void StructureComponent::onActivateClient(SimulationObjectInstance&, ZylGraphics::SceneNode& node,
                                          ClientCallbackFunctions*)
{
    // Mended: a second activation left the first node attached, so the building was drawn twice.
    if (mSceneNode)
        if (ZylGraphics::SceneNode* parent = mSceneNode->getParentSceneNode())
            parent->removeChildNode(mSceneNode.get());
    mSceneNode = new ZylGraphics::SceneNode();
    node.addChildNode(mSceneNode.get());

    if (!mStructureState) {
        RefPointer<StructureState> building(new StructureState(2, 2, 10, 10, 1, 1, 1, 1, readStyleFile().get()));
        StructureStory* ground = building->getStory(0);
        // Marks a 9 by 9 exterior area, whose 5 by 5 middle then becomes interior, so the second
        // pair of loops has to follow the first.
        for (int x = -4; x <= 4; ++x)
            for (int z = -4; z <= 4; ++z)
                ground->getTile(x, z)->mType = Exterior;
        for (int x = -2; x <= 2; ++x)
            for (int z = -2; z <= 2; ++z)
                ground->getTile(x, z)->mType = Interior;
        // These four tiles extend the middle on its +X side. The coordinates lie well within the
        // -10 to 9 of the grid, so getTile finds a tile for each.
        for (auto [x, z] : {std::pair(3, -1), std::pair(3, 0), std::pair(3, 1), std::pair(4, 0)}) {
            ground->getTile(x, z)->mType = Interior;
            ground->getTile(x, z)->mUserCeilingStyle = "_Default";
        }
        mStructureState = building;
    }
    mStructureState->generateRequiredElements();
    // A new clutter is made each time, so a repeated activation does not collect the same pieces
    // twice.
    mClutter = new ZylGraphics::Clutter(
        ZylEngine::Math::AABB(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)), 2);
    mStructureState->addRenderablesToBatch(*mClutter, true, true, -1000, 1000, true, true, true, "");
    mSceneNode->setScale(Vector3(0.04f, 0.04f, 0.04f));
    mSceneNode->addRenderable(mClutter.get());
}

void StructureComponent::updateSceneNode()
{
    if (mSceneNode)
        mSceneNode->setMatrix(mTransform.getMatrix());
}

// SelectedEntityState

void SelectedEntityState::select(const ZylEngine::Math::Color& color)
{
    // mStrength is left as it is, so selecting again during a fade-out carries on from the current
    // strength without a jump.
    mColor = color;
    mSelecting = true;
    mDeselecting = false;
}

void SelectedEntityState::deselect()
{
    mSelecting = false;
    mDeselecting = true;
}

// At 10 per second a full fade-in takes 0.1 seconds, at 5 per second a fade-out takes 0.2. The
// clamp ends on exactly 0 or 1, which is why the comparisons with == work. True means that the
// strength is 0, which also holds just after a first select() if no time has passed.
bool SelectedEntityState::update(float seconds)
{
    if (mSelecting)
        mStrength += seconds * 10.0f;
    if (mDeselecting)
        mStrength -= seconds * 5.0f;
    mStrength = std::clamp(mStrength, 0.0f, 1.0f);
    if (mStrength == 1.0f)
        mSelecting = false;
    return mStrength == 0.0f;
}

} // namespace Serkala
