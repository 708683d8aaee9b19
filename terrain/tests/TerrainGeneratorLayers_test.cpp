/*
 * Checks the layers that produce terrain heights and colours, and the sampler that stacks them.
 * Layers are driven through named property values, streamed to bytes and back, and sampled at
 * single points whose results can be worked out by hand. The image and shape tests use tiny
 * inputs, so an expected number follows from a few pixels or one distance. Two constant layers
 * stand in for real ones where the sampler's blending is under test. The rejection tests also look
 * at the state a layer keeps after a refused value or stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "TerrainTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylPagedTerrain/FractalNoiseLayer.h"
#include "ZylPagedTerrain/ImageLayers.h"
#include "ZylPagedTerrain/ShapeLayers.h"
#include "ZylPagedTerrain/TerrainGenerationSampler.h"
#include "ZylPagedTerrain/TextureLayers.h"

using namespace ZylPagedTerrain;
using ZylEngine::Math::Color;
using ZylEngine::Math::Meters;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

namespace {

class GeneratorTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so env is constructed before the test
    // body runs and destroyed after it. ImageLayerGuards reads the log messages through it.
    TerrainTest::TerrainEnvironment env{1};
};

// Two layers are compared through their written form. The size is passed explicitly because the
// stream holds binary counts and lengths, whose zero bytes would otherwise end the string early.
std::string bytesOf(const TerrainGeneratorLayer& layer)
{
    ZylEngine::IO::MemoryStream stream;
    layer.writeStream(stream);
    return std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
}

// A height layer with a fixed answer, so that a sampler result depends on blending and order
// alone. With answers set to false it stands for a layer that has nothing to say at a point.
class ConstantHeight : public TerrainGeneratorHeightLayer {
public:
    ConstantHeight(float value, TerrainBlendMode mode, bool answers = true) : mValue(value), mAnswers(answers)
    {
        // The blend mode is a member of the base class, so it cannot go in the initialiser list.
        mBlendMode = mode;
    }
    std::string getClassName() const override { return "ConstantHeight"; }
    bool sample(double, double, float& height) const override
    {
        // When the layer does not answer, height keeps the caller's value. A stack that ignored
        // the returned false would therefore blend a stale number.
        if (mAnswers)
            height = mValue;
        return mAnswers;
    }

private:
    float mValue;
    bool mAnswers;
};

// The colour counterpart of ConstantHeight. It answers at every point, and the alpha of its colour
// is what the sampler test uses as blend weight.
class ConstantColour : public TerrainGeneratorColorLayer {
public:
    ConstantColour(Color colour, TerrainBlendMode mode) : mColour(colour) { mBlendMode = mode; }
    std::string getClassName() const override { return "ConstantColour"; }
    bool sample(float, const Vector3&, double, double, Color& colour) const override
    {
        colour = mColour;
        return true;
    }

private:
    Color mColour;
};

// Makes an image with equal red, green and blue, so a test using it does not depend on which of
// them a layer reads. No pixel data is handed to setData, so fill has to supply the contents.
RefPointer<ZylGraphics::Image> greyImage(int w, int h, float grey)
{
    RefPointer<ZylGraphics::Image> image(new ZylGraphics::Image());
    image->setData(nullptr, w, h, 1, ZylGraphics::PixelFormat::BGRA8, 0);
    image->fill(Color(grey, grey, grey, 1.0f));
    return image;
}

} // namespace

TEST_F(GeneratorTest, BlendModeProperty)
{
    FractalNoiseTerrainGeneratorLayer layer;
    layer.setValue("blendmode", "Multiply");
    EXPECT_EQ(layer.getBlendMode(), TerrainBlendMultiply);
    EXPECT_EQ(int(layer.getBlendMode()), 3);
    EXPECT_EQ(layer.getValue("blendmode").getString(), "Multiply");
    // Names are matched exactly: lower-case "set", an unknown mode and an empty text are ignored
    // without an exception. Starting from Multiply shows that the old mode stays, rather than the
    // layer falling back to Set.
    for (const char* text : {"set", "Overlay", ""}) {
        layer.setValue("blendmode", text);
        EXPECT_EQ(layer.getBlendMode(), TerrainBlendMultiply) << text;
    }
    layer.setValue("blendmode", "Subtract");
    EXPECT_EQ(int(layer.getBlendMode()), 2);
    layer.setValue("name", "Hills");
    EXPECT_EQ(layer.getName(), "Hills");
    EXPECT_EQ(layer.getValue("unknown").getType(), Variant::ValueType::None);
    // Setting an unknown key neither throws nor adds an entry: the list read next still has its
    // five.
    layer.setValue("unknown", 5);
    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
    layer.getValueList(entries);
    // This has to be an ASSERT, since the lines below index into the list.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].name, "name");
    // The order in this text is not the numeric order of the enum. Multiply stands before Subtract
    // here, yet their values are 3 and 2, so a position in the list must not be used as the mode's
    // value.
    EXPECT_EQ(entries[1].type, "enum|Set|Add|Multiply|Subtract");
    EXPECT_EQ(entries[2].name, "frequency");
}

TEST_F(GeneratorTest, RegisteredLayersRoundTripTheirStreamForm)
{
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    // Each case gives its layer values that a newly made one does not have, which the check on the
    // untouched copy relies on. The colour map case sets no blend mode and so covers the default
    // one.
    const struct {
        const char* className;
        std::vector<std::pair<std::string, Variant>> values;
    } cases[] = {
        {"FractalNoiseTerrainGeneratorLayer",
         {{"name", Variant("Noise")}, {"blendmode", Variant("Multiply")}, {"frequency", Variant(2.5f)},
          {"height", Variant(static_cast<ZylEngine::Math::UnitOfMeasure*>(new Meters(42.0f)))}}},
        {"HeightMapTerrainGeneratorLayer",
         {{"name", Variant("Map")}, {"blendmode", Variant("Add")}, {"scale", Variant(Vector2(3, 4))},
          {"offset", Variant(Vector2(-1, 2))}, {"repeat", Variant(true)}, {"imagewaterheight", Variant(128)}}},
        {"ColorMapTerrainGeneratorLayer",
         {{"name", Variant("Paint")}, {"scale", Variant(Vector2(5, 6))}, {"repeat", Variant(false)}}},
    };
    for (const auto& c : cases) {
        RefPointer<ZylEngine::Base::RefCounted> made(factory.createObject(c.className, ZylEngine::Tools::ValueMap()));
        // The factory hands back a general reference-counted object. The RefPointer owns it, and
        // the cast pointer is just a view that is valid as long as made lives.
        auto* layer = dynamic_cast<TerrainGeneratorLayer*>(made.get());
        ASSERT_NE(layer, nullptr) << c.className;
        EXPECT_EQ(layer->getClassName(), c.className);
        for (const auto& [key, value] : c.values)
            layer->setValue(key, value);
        const std::string bytes = bytesOf(*layer);
        RefPointer<ZylEngine::Base::RefCounted> other(factory.createObject(c.className, ZylEngine::Tools::ValueMap()));
        auto* copy = dynamic_cast<TerrainGeneratorLayer*>(other.get());
        // The second object must differ before it reads the stream. If both started out equal, the
        // comparison after readStream would pass even if nothing had been restored.
        EXPECT_NE(bytesOf(*copy), bytes) << c.className;
        // The stream is given a pointer into bytes, which stays alive and unchanged until the end
        // of this pass through the loop.
        ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
        // Catching the exception here turns it into a failure that names the layer class and
        // carries the engine's message.
        try {
            copy->readStream(stream);
        } catch (const ZylEngine::Exception& e) {
            FAIL() << c.className << ": " << e.getMessage();
        }
        EXPECT_EQ(bytesOf(*copy), bytes) << c.className;
        EXPECT_EQ(copy->getBlendMode(), layer->getBlendMode());
    }
    // The mode is checked once more on a layer where nothing else was set, this time against the
    // number 3 instead of against a second layer.
    FractalNoiseTerrainGeneratorLayer noise;
    noise.setValue("blendmode", "Multiply");
    FractalNoiseTerrainGeneratorLayer restored;
    const std::string bytes = bytesOf(noise);
    ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
    restored.readStream(stream);
    EXPECT_EQ(int(restored.getBlendMode()), 3);
}

TEST_F(GeneratorTest, DamagedStreamsEndWithAClearError)
{
    // Builds the start of a stream by hand: a 4-byte entry count, a 4-byte length of the first
    // key, then whatever bytes the caller adds. Copying with memcpy keeps the machine's own byte
    // order.
    auto stream = [](int32_t count, uint32_t keyLength, const std::string& rest) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &count, 4);
        std::memcpy(bytes.data() + 4, &keyLength, 4);
        return bytes + rest;
    };
    FractalNoiseTerrainGeneratorLayer layer;
    layer.setValue("name", "kept");
    try {
        // The key claims 10000001 characters while 64 follow. The expected message is the one
        // about size, so the length must be refused for itself, before running out of data becomes
        // the error.
        const std::string bytes = stream(1, 10000001, std::string(64, 'x'));
        ZylEngine::IO::MemoryStream in(bytes.data(), long(bytes.size()));
        layer.readStream(in);
        FAIL();
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Exception in ReadStream<String> - String exceeds max allowable size.");
    }
    // A count far beyond what the stream holds stops at the first missing entry.
    const std::string good = bytesOf(layer);
    // Overwriting the first four bytes changes the count and leaves the entries valid, so reading
    // gets through the real entries before it fails.
    std::string huge = good;
    const int32_t count = 0x7fffffff;
    std::memcpy(huge.data(), &count, 4);
    ZylEngine::IO::MemoryStream in(huge.data(), long(huge.size()));
    EXPECT_THROW(layer.readStream(in), ZylEngine::Exception);
    // A count of 0 restores nothing.
    const std::string none(4, '\0');
    // These four zero bytes are a complete stream: a count and no entries. The name seen
    // afterwards is still "kept", which also shows that neither failed read above damaged it.
    ZylEngine::IO::MemoryStream empty(none.data(), 4);
    layer.readStream(empty);
    EXPECT_EQ(layer.getName(), "kept");
    // Shape and fill layers write a count of 0.
    EXPECT_EQ(bytesOf(ShapeHeightsLayer()), none);
    EXPECT_EQ(bytesOf(TextureFillGeneratorLayer()), none);
}

TEST_F(GeneratorTest, HeightMapSamples)
{
    HeightMapTerrainGeneratorLayer plain;
    float h = 1.0f;
    EXPECT_TRUE(plain.sample(0.3, 0.7, h));
    EXPECT_EQ(h, 0.0f);
    // The property puts the water level at the top of a 0 to 255 scale. The default layer's sample
    // then drops from 0 to the full depth of -500. The number was given as an integer but is
    // stored as a float, as the type check below shows.
    plain.setValue("imagewaterheight", 255);
    plain.sample(0.3, 0.7, h);
    EXPECT_EQ(h, -500.0f);
    EXPECT_EQ(plain.getValue("imagewaterheight").getType(), Variant::ValueType::Float);

    // Whole metres toward zero: ±100.9 gives ±100.
    RefPointer<Meters> peak(new Meters(100.9f));
    // The expected heights follow (red - water level) · peak. White with level 0 gives 1 · 100.9,
    // cut to 100; black with level 1 gives -100.9, cut to -100, where rounding down would give
    // -101. The image pointer comes from a temporary whose reference ends with this statement, so
    // the layer cannot rely on the caller to keep the image alive.
    HeightMapTerrainGeneratorLayer full(greyImage(8, 8, 1.0f).get(), Vector2(1, 1), Vector2(0, 0), 0.0f, peak.get(), 2,
                                        false, TerrainBlendSet);
    full.sample(0.5, 0.5, h);
    EXPECT_EQ(h, 100.0f);
    HeightMapTerrainGeneratorLayer below(greyImage(8, 8, 0.0f).get(), Vector2(1, 1), Vector2(0, 0), 1.0f, peak.get(), 0,
                                         false, TerrainBlendSet);
    below.sample(0.5, 0.5, h);
    EXPECT_EQ(h, -100.0f);

    // Repeat: the right neighbour of the last column is the first; one image width further
    // samples alike.
    RefPointer<ZylGraphics::Image> stripes = greyImage(4, 1, 0.0f);
    // Three black columns and a white one at index 3, so both the wrap from column 3 to column 0
    // and the two borders give distinct heights.
    stripes->setPixel(3, 0, Color(1, 1, 1, 1), 0);
    RefPointer<Meters> hundred(new Meters(100.0f));
    HeightMapTerrainGeneratorLayer repeating(stripes.get(), Vector2(4, 1), Vector2(10, 0), 0.0f, hundred.get(), 0, true,
                                             TerrainBlendSet);
    // With a scale of 4 units for 4 pixels, one unit is one pixel. After the offset, 13.5 becomes
    // 3.5, half way between white column 3 and black column 0: 0.5 · 100 = 50.
    repeating.sample(10 + 3.5, 0.0, h);
    EXPECT_EQ(h, 50.0f);
    float again = 0.0f;
    // 17.5 less the offset is 7.5, and 7.5 - 4 is 3.5 again, so the height must match exactly.
    repeating.sample(10 + 4 + 3.5, 0.0, again);
    EXPECT_EQ(again, h);
    // Without repeat, far points take the border pixels.
    HeightMapTerrainGeneratorLayer clamped(stripes.get(), Vector2(4, 1), Vector2(0, 0), 0.0f, hundred.get(), 0, false,
                                           TerrainBlendSet);
    // x = 1000 is held at the white last column and gives 100; x = -1000 is held at the black
    // first one and gives 0.
    clamped.sample(1000.0, 0.0, h);
    EXPECT_EQ(h, 100.0f);
    clamped.sample(-1000.0, 0.0, h);
    EXPECT_EQ(h, 0.0f);
}

TEST_F(GeneratorTest, HeightMapReadsTheRedChannelOfEveryFormat)
{
    RefPointer<Meters> peak(new Meters(200.0f));
    // The formats differ in where red lies in a pixel, and RGB8 also in pixel size, so a fixed
    // byte position or stride would fail for at least one of them.
    for (ZylGraphics::PixelFormat format :
         {ZylGraphics::PixelFormat::BGRA8, ZylGraphics::PixelFormat::RGBA8, ZylGraphics::PixelFormat::RGB8}) {
        RefPointer<ZylGraphics::Image> image(new ZylGraphics::Image());
        image->setData(nullptr, 4, 4, 1, format, 0);
        image->fill(Color(1.0f, 0.0f, 0.0f, 1.0f));
        // This pixel is the exact opposite of the rest: no red, full green and blue. Reading a
        // wrong channel would therefore swap the expected 200 and 0 instead of passing by chance.
        image->setPixel(1, 1, Color(0.0f, 1.0f, 1.0f, 1.0f), 0);
        HeightMapTerrainGeneratorLayer layer(image.get(), Vector2(4, 4), Vector2(0, 0), 0.0f, peak.get(), 0, false,
                                             TerrainBlendSet);
        float h = 0.0f;
        layer.sample(3.0, 3.0, h);
        EXPECT_EQ(h, 200.0f) << int(format);
        layer.sample(1.0, 1.0, h);
        EXPECT_EQ(h, 0.0f) << int(format);
        // Half way between pixel (1, 1) with no red and pixel (2, 1) with full red: (0 + 200) / 2
        // = 100.
        layer.sample(1.5, 1.0, h);
        EXPECT_EQ(h, 100.0f) << int(format);
    }
}

TEST_F(GeneratorTest, ImageLayerGuards)
{
    RefPointer<Meters> peak(new Meters(10.0f));
    HeightMapTerrainGeneratorLayer noImage(nullptr, Vector2(1, 1), Vector2(0, 0), 0.0f, peak.get(), 1, false,
                                           TerrainBlendSet);
    // A null image is accepted, and the layer provides one of its own in its place.
    ASSERT_NE(noImage.getImage(), nullptr);
    // A picture that cannot be loaded does not make setValue throw. The failure goes to the log,
    // and the path text is kept so that it can be read back.
    noImage.setValue("heightmap", "no/such/picture.png");
    EXPECT_EQ(noImage.getValue("heightmap").getString(), "no/such/picture.png");
    bool logged = false;
    for (const std::string& line : env.messages())
        logged |= line.rfind("Exception encountered setting HeightMapTerrainGeneratorLayer heightmap image: ", 0) == 0;
    EXPECT_TRUE(logged);
    noImage.setValue("heightmap", "");
    EXPECT_EQ(noImage.getValue("heightmap").getString(), "");

    // A zero in either part of the scale is refused, in the constructors as well as through the
    // property: x is tried here, y in setValue further down.
    EXPECT_THROW(HeightMapTerrainGeneratorLayer(greyImage(2, 2, 0).get(), Vector2(0, 1), Vector2(0, 0), 0.0f,
                                                peak.get(), 1, false, TerrainBlendSet),
                 ZylEngine::Exception);
    // The same argument is 0, 1 or 2 in the layers that are accepted; a negative one is refused.
    EXPECT_THROW(HeightMapTerrainGeneratorLayer(greyImage(2, 2, 0).get(), Vector2(1, 1), Vector2(0, 0), 0.0f,
                                                peak.get(), -1, false, TerrainBlendSet),
                 ZylEngine::Exception);
    EXPECT_THROW(noImage.setValue("scale", Variant(Vector2(1, 0))), ZylEngine::Exception);
    EXPECT_THROW(ColorMapTerrainGeneratorLayer(nullptr, Vector2(0, 0), Vector2(0, 0), true, TerrainBlendSet),
                 ZylEngine::Exception);
    ColorMapTerrainGeneratorLayer colours(nullptr, Vector2(1, 1), Vector2(0, 0), true, TerrainBlendSet);
    Color c;
    // Without an image the colour map still answers, and its colour is opaque white.
    EXPECT_TRUE(colours.sample(-40.0f, Vector3(1, 0, 0), 0.25, 0.25, c));
    EXPECT_EQ(c, Color(1, 1, 1, 1));
}

TEST_F(GeneratorTest, ImageLayersRefuseNonFiniteAndHugePlacements)
{
    RefPointer<Meters> peak(new Meters(100.0f));
    HeightMapTerrainGeneratorLayer heights(greyImage(2, 2, 0.5f).get(), Vector2(1, 1), Vector2(0, 0), 0.0f,
                                           peak.get(), 0, true, TerrainBlendSet);
    ColorMapTerrainGeneratorLayer colours(greyImage(2, 2, 0.5f).get(), Vector2(1, 1), Vector2(0, 0), true,
                                          TerrainBlendSet);
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // Each pair has one harmless part, so x and y must be checked separately. The last two pairs
    // are finite but too large: 1.0e10 is refused, while 1.0e9 is accepted further down.
    for (const Vector2& bad : {Vector2(nan, 1), Vector2(1, inf), Vector2(-inf, 1), Vector2(1.0e10f, 1),
                               Vector2(1, -3.0e38f)}) {
        SCOPED_TRACE(std::to_string(bad.x) + ", " + std::to_string(bad.y));
        for (const char* key : {"scale", "offset"}) {
            EXPECT_THROW(heights.setValue(key, Variant(bad)), ZylEngine::Exception) << key;
            EXPECT_THROW(colours.setValue(key, Variant(bad)), ZylEngine::Exception) << key;
        }
        EXPECT_THROW(HeightMapTerrainGeneratorLayer(nullptr, bad, Vector2(0, 0), 0.0f, peak.get(), 0, false,
                                                    TerrainBlendSet),
                     ZylEngine::Exception);
        EXPECT_THROW(ColorMapTerrainGeneratorLayer(nullptr, Vector2(1, 1), bad, false, TerrainBlendSet),
                     ZylEngine::Exception);
    }
    // Ten refused calls later the placement is still the one from the constructor, so a value must
    // be checked before it is stored.
    EXPECT_EQ(heights.getValue("scale").getVector2(), Vector2(1, 1));
    EXPECT_EQ(heights.getValue("offset").getVector2(), Vector2(0, 0));

    // The largest accepted values, sampled far away, still land on a pixel of the image.
    heights.setValue("scale", Variant(Vector2(1.0e-30f, 1.0e-30f)));
    // With this scale a point at 1.0e15 lies about 1.0e45 image widths away. That is more than a
    // float or a 64-bit integer can hold, so wrapping or clamping has to happen before the
    // position is turned into a pixel index.
    heights.setValue("offset", Variant(Vector2(-1.0e9f, 1.0e9f)));
    colours.setValue("scale", Variant(Vector2(1.0e-30f, 1.0e-30f)));
    colours.setValue("offset", Variant(Vector2(1.0e9f, -1.0e9f)));
    for (bool repeat : {true, false}) {
        heights.setValue("repeat", Variant(repeat));
        colours.setValue("repeat", Variant(repeat));
        for (double far : {1.0e15, -7.5e12, 123.25}) {
            // Starts at a value outside the accepted range, so a sample that wrote nothing would
            // be noticed.
            float h = -1.0f;
            heights.sample(far, -far, h);
            // Half grey is not exact in 8 bits: 127 / 255 gives 49.8, cut to 49, and 128 / 255
            // gives 50.2, cut to 50. The tolerance of 1 admits both.
            EXPECT_NEAR(h, 50.0f, 1.0f) << far;
            Color c;
            colours.sample(0.0f, Vector3(0, 1, 0), far, far, c);
            EXPECT_NEAR(c.r, 0.5f, 0.01f) << far;
        }
    }
}

TEST_F(GeneratorTest, FractalNoise)
{
    FractalNoiseTerrainGeneratorLayer layer;
    // Numbers may arrive as text. Frequency 0 takes the position out of the result, so the sample
    // is one fixed value of about 20.765 wherever it is taken.
    layer.setValue("frequency", "0");
    float h = 0.0f;
    layer.sample(123.0, -45.0, h);
    EXPECT_NEAR(h / 100.0f, 0.207651f, 1e-5f);
    layer.setValue("frequency", "2.5");
    EXPECT_EQ(layer.getValue("frequency").getType(), Variant::ValueType::Float);
    EXPECT_FLOAT_EQ(layer.getValue("frequency").getAsFloat(), 2.5f);
    float low = 1e9f, high = -1e9f;
    // Walks a slanted line of 400 points, x from 0 to about 148 and y from -20 to about 24, to
    // collect the extremes.
    for (int i = 0; i < 400; ++i) {
        layer.sample(i * 0.37, i * 0.11 - 20.0, h);
        low = std::min(low, h);
        high = std::max(high, h);
    }
    EXPECT_GE(low, -200.0f);
    EXPECT_LE(high, 200.0f);
    // The outer limits alone would also hold for a constant layer. These two demand real variation
    // on both sides of zero.
    EXPECT_LT(low, -20.0f);
    EXPECT_GT(high, 20.0f);
    // The first length scales the noise and the second is added to it. With a scale of 0 just the
    // 7 is left, exactly.
    FractalNoiseTerrainGeneratorLayer flat(new Meters(0.0f), new Meters(7.0f), 0.5f, TerrainBlendSet);
    flat.sample(3.0, 4.0, h);
    EXPECT_EQ(h, 7.0f);
}

TEST_F(GeneratorTest, Shapes)
{
    // A long thin rectangle in shape space from u = -100 to 100, v = 0 to 10.
    std::vector<ZylEngine::Math::Triangle> triangles{
        ZylEngine::Math::Triangle(Vector3(-100, 0, 0), Vector3(100, 0, 0), Vector3(100, 10, 0)),
        ZylEngine::Math::Triangle(Vector3(-100, 0, 0), Vector3(100, 10, 0), Vector3(-100, 10, 0))};
    // The same rectangle as the two triangles, given as its border points. Both descriptions must
    // agree, because the tests below depend on being inside as well as on the distance to the
    // border.
    std::vector<Vector2> outline{Vector2(-100, 0), Vector2(100, 0), Vector2(100, 10), Vector2(-100, 10)};
    ZylEngine::Math::Spline2 profile;
    profile.addPoint(Vector2(0, 0));
    profile.addPoint(Vector2(1, 1));
    RefPointer<Meters> height(new Meters(50.0f));
    // The profile rises from (0, 0) to (1, 1), so the height follows the unused share of the
    // 20-unit fade. At 10 units outside that is (1 - 10 / 20) · 50 = 25.
    ShapeHeightsLayer plateau(triangles, outline, 20.0f, profile, height.get(), TerrainBlendSet);
    float h = 0.0f;
    ASSERT_TRUE(plateau.sample(0.0, 5.0, h)); // world (0, 5) is shape (0, 5): inside
    EXPECT_FLOAT_EQ(h, 50.0f);
    // Outside, 10 units from the long edge's middle (far from every corner): half way down.
    ASSERT_TRUE(plateau.sample(0.0, 20.0, h));
    EXPECT_NEAR(h, 25.0f, 1.0f);
    // 90 units from the edge the fade is long over, yet the layer still answers, with a height of
    // about 0. The mountain layer below differs here: it returns false outside its shape.
    ASSERT_TRUE(plateau.sample(0.0, 100.0, h));
    EXPECT_NEAR(h, 0.0f, 0.5f);
    ShapeMountainLayer mountain(triangles, outline, 20.0f, profile, height.get(), TerrainBlendSet);
    EXPECT_FALSE(mountain.sample(0.0, 20.0, h));
    ASSERT_TRUE(mountain.sample(0.0, 5.0, h));
    // The point is 5 units from both long edges, and a mountain rises inwards over the same 20
    // units: 5 / 20 = 0.25 of the height, or 12.5.
    EXPECT_NEAR(h, 50.0f * 0.25f, 1.0f);

    // The distance to the outline is to its nearest segment, even one that does not touch the
    // nearest outline point: here the point nearest to (0, -15) is (10, 40), 56 away, while
    // the bottom edge passes 15 below.
    std::vector<ZylEngine::Math::Triangle> box{
        ZylEngine::Math::Triangle(Vector3(-100, 0, 0), Vector3(100, 0, 0), Vector3(100, 40, 0)),
        ZylEngine::Math::Triangle(Vector3(-100, 0, 0), Vector3(100, 40, 0), Vector3(-100, 40, 0))};
    std::vector<Vector2> notched{Vector2(-100, 0), Vector2(100, 0), Vector2(100, 40), Vector2(10, 40), Vector2(-100, 40)};
    ShapeHeightsLayer edge(box, notched, 20.0f, profile, height.get(), TerrainBlendSet);
    ASSERT_TRUE(edge.sample(0.0, -15.0, h));
    // (1 - 15 / 20) · 50 = 12.5. Measuring to the nearest outline point instead would give 56
    // units, beyond the fade, and a height near 0.
    EXPECT_NEAR(h, 12.5f, 1.0f);

    // Unconfigured layers have nothing to say.
    EXPECT_FALSE(ShapeHeightsLayer().sample(0.0, 0.0, h));
    EXPECT_FALSE(ShapeMountainLayer().sample(0.0, 0.0, h));
    Color c;
    EXPECT_FALSE(ShapeColorLayer().sample(0.0f, Vector3(0, 1, 0), 0.0, 0.0, c));
}

TEST_F(GeneratorTest, TextureSplatBands)
{
    TextureSplatGeneratorLayer plain;
    Color c;
    plain.sample(50.0f, Vector3(0, 1, 0), 0.1, 0.1, c);
    // A layer without settings still writes a colour, but with alpha 0, so it has no weight when
    // blended.
    EXPECT_EQ(c.a, 0.0f);
    TextureSplatGeneratorLayer band(greyImage(4, 4, 0.5f).get(), 16.0f, TerrainBlendSet);
    // Height 50 is half way through the fade-in from 0 to 100, hence alpha 0.5 below; 150 is past
    // it, hence 1. The fade-out and the slope bands are placed so that they do not reduce these
    // samples.
    band.setHeightFadeIn(Vector2(0, 100));
    band.setHeightFadeOut(Vector2(1000, 2000));
    band.setSlopeFadeIn(Vector2(-1, 0));
    band.setSlopeFadeOut(Vector2(2, 3));
    band.sample(50.0f, Vector3(0, 1, 0), 0.1, 0.1, c);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
    band.sample(150.0f, Vector3(0, 1, 0), 0.1, 0.1, c);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    // An upward normal means level ground, whose slope lies below the 0.3 where this band begins.
    // The alpha falls to 0 although the height alone would give 1.
    band.setSlopeFadeIn(Vector2(0.3f, 0.6f));
    band.sample(150.0f, Vector3(0, 1, 0), 0.1, 0.1, c);
    EXPECT_FLOAT_EQ(c.a, 0.0f);
    band.setValue("tilefrequency", 4);
    EXPECT_FLOAT_EQ(band.getValue("tilefrequency").getAsFloat(), 4.0f);
}

TEST_F(GeneratorTest, SamplerStacks)
{
    RefPointer<TerrainGenerationSampler> sampler(new TerrainGenerationSampler(10, 3.0f, 8, Color(1, 0, 0, 0.5f)));
    float h = 0.0f;
    // With no layers added, the sampler returns the base height and base colour it was constructed
    // with.
    sampler->sampleLandHeight(1, 2, h);
    EXPECT_EQ(h, 3.0f);
    Color c;
    sampler->sampleLandColor(0.0f, Vector3(0, 1, 0), 1, 2, c);
    EXPECT_EQ(c, Color(1, 0, 0, 0.5f));

    RefPointer<ConstantHeight> set(new ConstantHeight(10, TerrainBlendSet));
    RefPointer<ConstantHeight> silent(new ConstantHeight(1000, TerrainBlendSet, false));
    RefPointer<ConstantHeight> add(new ConstantHeight(5, TerrainBlendAdd));
    RefPointer<ConstantHeight> twice(new ConstantHeight(2, TerrainBlendMultiply));
    sampler->addLandHeightsLayer(set.get());
    sampler->addLandHeightsLayer(silent.get());
    sampler->addLandHeightsLayer(add.get());
    sampler->addLandHeightsLayer(twice.get());
    // The layers apply in the order added: Set gives 10, the silent one is skipped, Add makes 15
    // and Multiply makes 30. Multiplying before adding would give 25 instead.
    sampler->sampleLandHeight(0, 0, h);
    EXPECT_EQ(h, 30.0f);
    // The same layer may stand in the stack twice. Removing the later entry would leave 30, and
    // removing both would leave 20, so 25 identifies the first one as removed.
    sampler->addLandHeightsLayer(add.get());
    sampler->removeLandHeightsLayer(add.get());
    sampler->sampleLandHeight(0, 0, h);
    EXPECT_EQ(h, 25.0f); // (10 · 2) + 5: only the first entry went

    RefPointer<ConstantColour> blue(new ConstantColour(Color(0, 0, 1, 0.25f), TerrainBlendSet));
    RefPointer<TerrainGenerationSampler> colours(new TerrainGenerationSampler(10, 0.0f, 8, Color(1, 0, 0, 1)));
    colours->addLandColorsLayer(blue.get());
    // Alpha 0.25 is the weight of the new colour: red becomes 1 · 0.75 + 0 · 0.25 and blue 0 ·
    // 0.75 + 1 · 0.25. The alpha of the result stays that of the opaque base.
    colours->sampleLandColor(99.0f, Vector3(0, 1, 0), 0, 0, c);
    EXPECT_FLOAT_EQ(c.r, 0.75f);
    EXPECT_FLOAT_EQ(c.b, 0.25f);
    EXPECT_EQ(c.a, 1.0f);

    Vector3 normal;
    // No height layer was added, so the land is flat at the base height and its normal points
    // straight up.
    colours->sampleLandNormalHeight(1.0f, 1.0f, 5, 5, normal);
    EXPECT_EQ(normal, Vector3(0, 1, 0));
}
