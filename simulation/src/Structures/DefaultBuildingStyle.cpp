// The built-in building style: the "tremmik1" tile set with its floors, walls, pillars and roof.
#include <cmath>

#include "Serkala/Structures/BuildingStyle.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/Texture.h"

namespace Serkala {

using ZylEngine::Math::Color;
using ZylEngine::Tools::RefPointer;
using ZylGraphics::Material;

namespace {

// The path constants below are built from TileSet when the program loads. Within one source file
// such strings are initialised in the order of their definition, so TileSet has to stay first; a
// path moved above it would be joined to a string not yet constructed.
const std::string TileSet = "meshes/buildingtiles/tremmik1/";
const std::string Foundation = TileSet + "foundation/meshes/";
const std::string Exterior = TileSet + "exterior_walls/exterior1/meshes/";
const std::string Support = TileSet + "exterior_walls/support1/meshes/";
const std::string Balcony = TileSet + "exterior_walls/exteriorbalcony1/meshes/";
const std::string Interior = TileSet + "interior_walls/interior1/meshes/";
const std::string TileEdges = TileSet + "tileedges/meshes/";
const std::string Pillars = TileSet + "pillars/meshes/";
const std::string Roof = TileSet + "roofs/roof1/meshes/";
const std::string Floor = TileSet + "floors/floor1/meshes/floor1.mesh";
const std::string Stairs = TileSet + "stairs/basicstairs/meshes/basicstairs_";

const char* const Rock = "textures/terrain/qv_rock2.jpg";
const char* const VolcanicRock = "textures/terrain/qv_volcanic_rock1.png";

// Looks up the resource manager by name on each call. The cast to a reference throws std::bad_cast
// when the service has another type, while the pointer cast of the resource gives null when it is
// not a ZylGraphics texture, so the result can be null.
ZylGraphics::Texture* texture(const std::string& path)
{
    auto& resources =
        dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
    return dynamic_cast<ZylGraphics::Texture*>(
        resources.getFileResource("Texture", path, false, ZylEngine::Base::TaskPriorityAverage));
}

// Makes a new material on each call, even for the same image. A caller can therefore change the
// shading of its copy without recolouring another style that uses the same texture.
RefPointer<Material> material(const std::string& diffuse)
{
    RefPointer<Material> made(new Material());
    made->setShader("shaders/common.shader");
    made->setTexture("diffusetexture", texture(diffuse));
    return made;
}

RefPointer<Material> tinted(const Color& colour)
{
    RefPointer<Material> made = material(Rock);
    made->setTexture("speculartexture", texture(Rock));
    made->setColor("shading", colour);
    made->setFloat("specularstr", 0.3f);
    return made;
}

RefPointer<ElementMesh> element(const std::string& path, Material* with)
{
    return RefPointer<ElementMesh>(new ElementMesh(path, with));
}

// One mesh path with the material it is drawn with. The pointer owns nothing: the callers keep the
// material in a RefPointer until the style is complete, and a Piece must not be kept beyond the
// call to wall() or floor() that lists it.
struct Piece {
    std::string path;
    Material* material;
};

// Adds the pieces to the new style in the order listed. Either list may be empty: window and door
// styles have no corners, pillars have no wall part, and open balconies have neither.
RefPointer<WallStyle> wall(std::initializer_list<Piece> walls, std::initializer_list<Piece> corners)
{
    RefPointer<WallStyle> style(new WallStyle());
    for (const Piece& piece : walls)
        style->mWallElements.push_back(element(piece.path, piece.material));
    for (const Piece& piece : corners)
        style->mCornerElements.push_back(element(piece.path, piece.material));
    return style;
}

// Declared in this namespace, the name hides the floor() of <cmath> for unqualified calls further
// down. A numeric floor in this file would have to be written std::floor.
RefPointer<FloorStyle> floor(std::initializer_list<Piece> pieces)
{
    RefPointer<FloorStyle> style(new FloorStyle());
    for (const Piece& piece : pieces)
        style->mElements.push_back(element(piece.path, piece.material));
    return style;
}

} // namespace

// Many styles are entered twice, in a general map by name and in a map for one use. Both entries
// point to the same object, so a change to the style shows in both. Names such as
// "_ExteriorDefault" or "_SupportBalcony" are written as plain text by the passes in
// StructureStory.cpp and must match those strings exactly. Running this again replaces the entries
// under the names used here.
void BuildingStyle::buildDefaultContent()
{
    // Plain floors, each with its own material; the marble and plank floors are for inside only.
    struct PlainFloor {
        const char* name;
        const char* texture;
        bool outside;
    };
    const PlainFloor floors[] = {
        {"_DefaultInterior", Rock, true},
        {"_DefaultExterior", VolcanicRock, true},
        {"DarkMarble", "textures/buildingstyles/darkmarbletile.png", false},
        {"LightMarble", "textures/buildingstyles/lightmarbletile.png", false},
        {"WoodPlanks", "textures/buildingstyles/woodplanks.png", false},
        {"WoodPlanksDark", "textures/buildingstyles/woodplanks_dark.png", false},
        {"WoodPlanksRed", "textures/buildingstyles/woodplanks_red.png", false},
        {"StoneTile", "textures/buildingstyles/stonetile.png", true},
    };
    for (const PlainFloor& plain : floors) {
        RefPointer<Material> made = material(plain.texture);
        RefPointer<FloorStyle> style = floor({{Floor, made.get()}});
        mFloorStyles[plain.name] = style;
        mInteriorFloorStyles[plain.name] = style;
        if (plain.outside)
            mExteriorFloorStyles[plain.name] = style;
    }

    // Builds eight stair styles, four quarter turns for each of two levels, named from
    // "LowerStairs_0" to "UpperStairs_3". The two levels of one turn share the same two materials.
    for (int i = 0; i < 4; ++i) {
        RefPointer<Material> rock = material(Rock);
        RefPointer<Material> volcanic = material(VolcanicRock);
        for (const char* level : {"Lower", "Upper"}) {
            const std::string stairs = Stairs + level + "_Stairs_";
            RefPointer<FloorStyle> style = floor(
                {{stairs + "Front.mesh", volcanic.get()}, {stairs + "Sides.mesh", rock.get()}, {stairs + "Top.mesh", rock.get()}});
            // The turn is i times 90 degrees in radians, so i = 3 gives about 4.712, or 270
            // degrees. The number in the name is this count of quarter turns.
            style->mOrientation.setRotationY(float(i) * 1.5707964f);
            const std::string name = std::string(level) + "Stairs_" + ZylEngine::Tools::IntToString(i);
            mFloorStyles[name] = style;
            mInteriorFloorStyles[name] = style;
            mExteriorFloorStyles[name] = style;
        }
    }
    {
        RefPointer<Material> rock = material(Rock);
        RefPointer<FloorStyle> platform = floor({{Stairs + "Middle_Platform.mesh", rock.get()}});
        mFloorStyles["Platform"] = platform;
        mInteriorFloorStyles["Platform"] = platform;
        mExteriorFloorStyles["Platform"] = platform;
    }
    {
        // The key "_Default" is also what onActivateClient in StructureState.cpp writes into
        // mUserCeilingStyle for four of its tiles, so renaming it here alone would leave that name
        // without an entry in this map.
        RefPointer<CeilingStyle> ceiling(new CeilingStyle());
        RefPointer<Material> planks = material("textures/buildingstyles/woodplanks_dark.png");
        ceiling->mElements.push_back(element(TileSet + "ceilings/ceiling1/meshes/ceiling1.mesh", planks.get()));
        mCeilingStyles["_Default"] = ceiling;
    }
    {
        // firstPass stores the name "_FoundationDefault" for foundation walls and for foundation
        // corners, so this one style needs both lists filled.
        RefPointer<Material> volcanic = material(VolcanicRock);
        auto style = wall({{Foundation + "foundation_Wall.mesh", volcanic.get()}},
                          {{Foundation + "foundation_Corner.mesh", volcanic.get()}});
        mWallStyles["_FoundationDefault"] = style;
        mFoundationWallStyles["_FoundationDefault"] = style;
    }
    {
        // This name is generated for the side of a wall that faces away from an interior tile,
        // while the interior side takes "_InteriorDefault". The two faces are separate styles,
        // which is why they can differ in mesh and material.
        RefPointer<Material> rock = material(Rock);
        RefPointer<Material> volcanic = material(VolcanicRock);
        auto style = wall({{Exterior + "exterior1_Wall.mesh", rock.get()},
                           {Exterior + "exterior1_Wall_Top.mesh", volcanic.get()},
                           {Exterior + "exterior1_Wall_Bottom.mesh", volcanic.get()}},
                          {{Exterior + "exterior1_Corner.mesh", rock.get()},
                           {Exterior + "exterior1_Corner_Top.mesh", volcanic.get()},
                           {Exterior + "exterior1_Corner_Bottom.mesh", volcanic.get()}});
        mWallStyles["_ExteriorDefault"] = style;
        mExteriorWallStyles["_ExteriorDefault"] = style;
    }
    {
        // Entered in mWallStyles alone, as is the door below, under the base name plus a suffix.
        // The top piece is the plain wall's own mesh; the other pieces are window versions.
        RefPointer<Material> rock = material(Rock);
        RefPointer<Material> volcanic = material(VolcanicRock);
        mWallStyles["_ExteriorDefault_Window"] = wall({{Exterior + "exterior1_Window_Wall.mesh", rock.get()},
                                                       {Exterior + "exterior1_Wall_Top.mesh", volcanic.get()},
                                                       {Exterior + "exterior1_Window_Wall_Bottom.mesh", volcanic.get()},
                                                       {Exterior + "exterior1_Window_Wall_Frame.mesh", volcanic.get()}},
                                                      {});
    }
    {
        RefPointer<Material> rock = material(Rock);
        RefPointer<Material> volcanic = material(VolcanicRock);
        mWallStyles["_ExteriorDefault_Door"] = wall({{Exterior + "exterior1_Door_Wall.mesh", rock.get()},
                                                     {Exterior + "exterior1_Wall_Top.mesh", volcanic.get()},
                                                     {Exterior + "exterior1_Door_Wall_Bottom.mesh", volcanic.get()}},
                                                    {});
    }
    {
        RefPointer<Material> rock = material(Rock);
        RefPointer<Material> volcanic = material(VolcanicRock);
        auto style = wall({{Support + "support1_Wall.mesh", rock.get()}, {Support + "support1_Wall_Top.mesh", volcanic.get()}},
                          {{Support + "support1_Corner.mesh", rock.get()},
                           {Support + "support1_Corner_Top.mesh", volcanic.get()}});
        mWallStyles["_SupportDefault"] = style;
        mSupportWallStyles["_SupportDefault"] = style;
    }
    {
        // Combines the support wall with the balcony wall, for the edge of an ExtendedBalcony tile
        // whose neighbour is neither load-bearing nor founded. The corners are those of the plain
        // support, without a balcony piece.
        RefPointer<Material> rock = material(Rock);
        RefPointer<Material> volcanic = material(VolcanicRock);
        auto style = wall({{Support + "support1_Wall.mesh", rock.get()},
                           {Balcony + "exteriorbalcony1_Wall.mesh", volcanic.get()},
                           {Support + "support1_Wall_Top.mesh", volcanic.get()}},
                          {{Support + "support1_Corner.mesh", rock.get()},
                           {Support + "support1_Corner_Top.mesh", volcanic.get()}});
        mWallStyles["_SupportBalcony"] = style;
        mSupportWallStyles["_SupportBalcony"] = style;
    }
    {
        RefPointer<Material> volcanic = material(VolcanicRock);
        auto style = wall({{Balcony + "exteriorbalcony1_Wall.mesh", volcanic.get()}},
                          {{Balcony + "exteriorbalcony1_Corner.mesh", volcanic.get()}});
        mWallStyles["_ExteriorBalcony"] = style;
        mExteriorBalconyWallStyles["_ExteriorBalcony"] = style;
        // A style without meshes still gives the name an entry. The rules in secondPass look at
        // wall names and not at meshes, so an edge with this name counts as walled there although
        // the style lists nothing to draw.
        auto open = wall({}, {});
        mWallStyles["_ExteriorOpenBalcony"] = open;
        mExteriorBalconyWallStyles["_ExteriorOpenBalcony"] = open;
    }

    // "Default" must stay in this table: it becomes "_InteriorDefault", the name firstPass writes
    // on the interior side of a wall. Ten colours with three styles each make thirty entries in
    // mWallStyles.
    const std::map<std::string, Color> colours = {
        {"Default", Color(0.1f, 0.2f, 0.25f, 1.0f)}, {"Cyan", Color(0.1f, 0.2f, 0.3f, 1.0f)},
        {"Green", Color(0.1f, 0.2f, 0.1f, 1.0f)},    {"Garden", Color(0.2f, 0.25f, 0.1f, 1.0f)},
        {"Gold", Color(0.3f, 0.2f, 0.1f, 1.0f)},     {"Red", Color(0.3f, 0.1f, 0.1f, 1.0f)},
        {"Violet", Color(0.4f, 0.1f, 0.3f, 1.0f)},   {"Purple", Color(0.2f, 0.1f, 0.3f, 1.0f)},
        {"Dark", Color(0.1f, 0.1f, 0.1f, 1.0f)},     {"Light", Color(0.4f, 0.4f, 0.4f, 1.0f)},
    };
    for (const auto& [colourName, colour] : colours) {
        const std::string name = "_Interior" + colourName;
        {
            RefPointer<Material> rock = material(Rock);
            RefPointer<Material> tint = tinted(colour);
            auto style = wall({{Interior + "interior1_Wall.mesh", rock.get()}, {Interior + "interior1_Wall_Middle.mesh", tint.get()}},
                              {{Interior + "interior1_Corner.mesh", rock.get()},
                               {Interior + "interior1_Corner_Middle.mesh", tint.get()}});
            mWallStyles[name] = style;
            mInteriorWallStyles[name] = style;
        }
        {
            RefPointer<Material> rock = material(Rock);
            RefPointer<Material> tint = tinted(colour);
            mWallStyles[name + "_Window"] = wall({{Interior + "interior1_Wall_Window.mesh", rock.get()},
                                                  {Interior + "interior1_Wall_Window_Middle.mesh", tint.get()},
                                                  {Exterior + "exterior1_Window_Wall_Frame.mesh", rock.get()}},
                                                 {});
        }
        {
            RefPointer<Material> rock = material(Rock);
            RefPointer<Material> tint = tinted(colour);
            mWallStyles[name + "_Door"] = wall({{Interior + "interior1_Wall_Door.mesh", rock.get()},
                                                {Interior + "interior1_Wall_Door_Middle.mesh", tint.get()}},
                                               {});
        }
    }

    {
        RefPointer<Material> rock = material(Rock);
        auto style = wall({{Balcony + "exteriorbalcony1_Wall.mesh", rock.get()}},
                          {{Balcony + "exteriorbalcony1_Corner.mesh", rock.get()}});
        mWallStyles["_InteriorBalcony"] = style;
        mInteriorBalconyWallStyles["_InteriorBalcony"] = style;
        auto open = wall({}, {});
        mWallStyles["_InteriorOpenBalcony"] = open;
        mInteriorBalconyWallStyles["_InteriorOpenBalcony"] = open;
    }
    {
        RefPointer<Material> volcanic = material(VolcanicRock);
        mTileEdgeStyles["_Default"] = wall({{TileEdges + "tileedges_Base.mesh", volcanic.get()}},
                                           {{TileEdges + "tileedges_corner.mesh", volcanic.get()}});
    }
    {
        // Pillars are wall styles with an empty wall list, because secondPass stores their names
        // where the name of a corner style goes. The two use one mesh and differ in material
        // alone.
        RefPointer<Material> volcanic = material(VolcanicRock);
        mWallStyles["_ExteriorPillar"] = wall({}, {{Pillars + "exterior_pillar1.mesh", volcanic.get()}});
        RefPointer<Material> rock = material(Rock);
        mWallStyles["_InteriorPillar"] = wall({}, {{Pillars + "exterior_pillar1.mesh", rock.get()}});
    }
    {
        RefPointer<Material> wood = material("textures/buildingstyles/woodplanks.png");
        // This recolours the roof's own copy; the "WoodPlanks" floor has a separate material with
        // the same image.
        wood->setColor("shading", Color(0.2f, 0.4f, 0.7f, 1.0f));
        RefPointer<RoofLayerStyle> layer(new RoofLayerStyle());
        layer->mInteriorStraightElements.push_back(element(Roof + "roof1_Interior_Straight.mesh", wood.get()));
        layer->mInteriorInsideCornerElements.push_back(element(Roof + "roof1_Interior_InsideCorner.mesh", wood.get()));
        layer->mInteriorOutsideCornerElements.push_back(element(Roof + "roof1_Interior_OutsideCorner.mesh", wood.get()));
        layer->mExteriorStraightElements.push_back(element(Roof + "roof1_Exterior_Straight.mesh", wood.get()));
        layer->mExteriorInsideCornerElements.push_back(element(Roof + "roof1_Exterior_InsideCorner.mesh", wood.get()));
        layer->mExteriorOutsideCornerElements.push_back(element(Roof + "roof1_Exterior_OutsideCorner.mesh", wood.get()));
        // The height each layer adds to the one before, in the same units as the story height. The
        // third layer of a roof thus lies 48 above the first.
        layer->mPitchOffset = 24.0f;
        // The roof generation's own default, so the built-in roof is built.
        layer->mMaxLayerIndex = 1000;
        // generateRoof goes through these layers in list order and takes the first whose limit is
        // above the current layer number, so with a limit of 1000 this one serves layers 0 to 999.
        mRoofStyle = new RoofStyle();
        mRoofStyle->mLayers.push_back(layer);
    }
}

} // namespace Serkala
