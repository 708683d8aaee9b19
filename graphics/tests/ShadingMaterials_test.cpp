// Materials: values and textures against their shader, technique choice, stream and
// value-map forms.

#include <gtest/gtest.h>

#include "support/ShadingSupport.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Shading/Shader.h"

using namespace ZylGraphics;
using ZylEngine::IO::MemoryStream;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// The order of the blocks matters to the tests. Shine is value 0 with a default, hidden is value 1
// without one, and textures are counted apart from values. Default is technique 0 and Glow is
// technique 1.
const char* const SimpleShader = R"(
begin texture diffuse
	title Diffuse
end
begin float shine
	title Shine
	options float
	value 0.5
end
begin color hidden
	editable false
end
begin technique Default
	begin pass
	end
end
begin technique Glow
	begin pass
	end
end
)";

// Fixture with two shaders of equal content under different ids, so that a switch between them
// changes the shader object and nothing else.
class MaterialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.writeFile("shaders/simple.shader", SimpleShader);
        env.writeFile("shaders/other.shader", SimpleShader);
        env.writeFile("textures/a.png", "not decoded by the recording texture");
        env.writeFile("textures/b.png", "not decoded by the recording texture");
    }

    // Loads a shader by id and makes its passes usable without programs. The file must have been
    // written to the environment first, since the result of the cast is used unchecked.
    Shader* loadShader(const std::string& id)
    {
        auto* shader = dynamic_cast<Shader*>(env.resources().getFileResource("Shader", id));
        // Passes without programs never load; mark them as left out so materials can draw.
        for (const auto& technique : shader->getTechniqueList())
            for (const auto& pass : technique->getPasses())
                pass->setSkippedForProfile(true);
        return shader;
    }

    /// A stream with the given header and a body of the fields that follow it.
    static MemoryStream stream(const std::string& header, bool withTechnique, const std::string& technique,
                               int valueCount)
    {
        // The header goes in as raw bytes, followed by the name "named", a false flag, the
        // technique if the format has one, the value count and two zeros. The order has to match
        // what readStream expects.
        MemoryStream out;
        out.writeData(header.data(), long(header.size()));
        ZylEngine::WriteStream(out, std::string("named"));
        ZylEngine::WriteStream(out, false);
        if (withTechnique)
            ZylEngine::WriteStream(out, technique);
        ZylEngine::WriteStream(out, valueCount);
        ZylEngine::WriteStream(out, 0);
        ZylEngine::WriteStream(out, 0);
        // Back to the start, since the caller reads from the position the stream is left at.
        out.seek(0);
        return out;
    }

    ShadingTest::ShadingEnvironment env;
};

TEST_F(MaterialTest, NewMaterialDefaults)
{
    Material material;
    EXPECT_EQ(material.getName(), "");
    EXPECT_EQ(material.getActiveTechnique(), "Default");
    EXPECT_EQ(material.getShader(), nullptr);
    EXPECT_TRUE(material.isLoaded());
    // A material without a shader counts as loaded but has no technique to render with, so the two
    // checks do not imply each other.
    EXPECT_EQ(material.getRenderTechnique(), nullptr);
    EXPECT_EQ(material.getValue("anything").getAsString(), "");
}

TEST_F(MaterialTest, ValuesAndTexturesFollowTheShader)
{
    Shader* shader = loadShader("shaders/simple.shader");
    Material material;
    material.setShader(shader);
    material.setFloat("shine", 2.0f);
    material.setShader(shader); // the same shader keeps the values
    EXPECT_EQ(material.getValue("shine").getFloat(), 2.0f);
    // The content is the same, yet another shader object drops the stored 2.0, and the lookup
    // falls through to the default of 0.5.
    material.setShader(loadShader("shaders/other.shader"));
    EXPECT_EQ(material.getValue("shine").getFloat(), 0.5f); // back to the shader default

    // A value named like a shader texture loads that texture and stores no value.
    material.setValue("diffuse", Variant("textures/a.png"));
    ASSERT_NE(material.getTexture("diffuse"), nullptr);
    EXPECT_TRUE(material.getValues().empty());
    EXPECT_EQ(material.getValue("diffuse").getAsString(), "textures/a.png");
    EXPECT_EQ(material.getValue("unknown").getAsString(), "");

    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
    material.getValueList(entries);
    // Shine and diffuse are listed, values ahead of textures although the shader declares the
    // texture first. Hidden is left out because it is marked as not editable.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "shine");
    EXPECT_EQ(entries[0].type, "float");
    EXPECT_EQ(entries[0].category, "Attributes");
    EXPECT_EQ(entries[1].type, "resource|jpg;png;dds");
    EXPECT_EQ(entries[1].label, "Diffuse");

    // The caches fall back to the shader's defaults.
    material.updateCache();
    EXPECT_EQ(material.getCacheValue(0)->getFloat(), 0.5f);
    // Hidden has neither a stored value nor a default, so its slot holds a variant of type None.
    // An index past the last value, as in the next check, gives a null pointer instead.
    EXPECT_EQ(material.getCacheValue(1)->getType(), Variant::ValueType::None);
    EXPECT_EQ(material.getCacheValue(2), nullptr);
    EXPECT_EQ(material.getCacheTexture(0), material.getTexture("diffuse"));
    // Clearing a texture name the material does not hold is harmless.
    material.setTexture("absent", nullptr);
    material.setTexture("diffuse", nullptr);
    // The cache is brought up to date after the texture is removed and before it is read again.
    material.updateCache();
    EXPECT_EQ(material.getCacheTexture(0), nullptr);
}

TEST_F(MaterialTest, ActiveTechniqueFallsBackButAnOverrideDoesNot)
{
    Shader* shader = loadShader("shaders/simple.shader");
    Material material;
    material.setShader(shader);
    EXPECT_EQ(material.getRenderTechnique(), shader->getTechnique(0));
    material.setActiveTechnique("Glow");
    EXPECT_EQ(material.getRenderTechnique(), shader->getTechnique(1));
    // A name the shader lacks falls back to technique 0 when it is the material's own choice.
    // Passed as an override it gives null, which callers have to handle.
    material.setActiveTechnique("Missing");
    EXPECT_EQ(material.getRenderTechnique(), shader->getTechnique(0));
    EXPECT_EQ(material.getRenderTechnique("Missing"), nullptr);
    EXPECT_EQ(material.getRenderTechnique("Glow"), shader->getTechnique(1));
}

TEST_F(MaterialTest, AssignmentChoosesTheTechniqueAgainOnceTheNewShaderLoads)
{
    // The target had chosen technique 1 of its shader; the source's shader offers only one
    // technique and is still loading when it is copied over.
    env.writeFile("shaders/single.shader", "begin technique Default\n\tbegin pass\n\tend\nend\n");
    Shader* twoTechniques = loadShader("shaders/simple.shader");
    Shader* single = loadShader("shaders/single.shader");
    Material target;
    target.setShader(twoTechniques);
    target.setActiveTechnique("Glow");
    ASSERT_EQ(target.getRenderTechnique(), twoTechniques->getTechnique(1));

    Material source;
    source.setShader(single);
    source.setActiveTechnique("Glow");
    // Puts the shader back into the state of one still loading. While that lasts the copy has no
    // technique, even though the target had one before.
    single->setLoaded(false);
    target = source;
    EXPECT_EQ(target.getRenderTechnique(), nullptr);
    single->setLoaded(true);
    // Glow was technique 1 of the old shader, an index past the end of this one's list. The choice
    // has to be made again by name, which falls back to technique 0.
    EXPECT_EQ(target.getRenderTechnique(), single->getTechnique(0));
}

TEST_F(MaterialTest, StreamRoundTripKeepsEverything)
{
    Shader* shader = loadShader("shaders/simple.shader");
    RefPointer<Material> material = new Material();
    material->setName("body");
    material->setShader(shader);
    material->setActiveTechnique("Glow");
    material->setFloat("shine", 3.0f);
    // The shader declares no value called tint, so the copied material also carries one that its
    // shader does not know.
    material->setColor("tint", ZylEngine::Math::Color(1, 0.5f, 0, 1));
    material->setValue("diffuse", Variant("textures/a.png"));

    RefPointer<Material> copy = material->clone();
    EXPECT_TRUE(*copy == *material);
    EXPECT_EQ(copy->getName(), "body");
    EXPECT_EQ(copy->getActiveTechnique(), "Glow");
    // The copy uses the same shader object, so its technique is the very same pointer, and the
    // texture below is shared in the same way.
    EXPECT_EQ(copy->getRenderTechnique(), shader->getTechnique(1));
    EXPECT_EQ(copy->getTexture("diffuse"), material->getTexture("diffuse"));

    // Sub-materials are new objects in a clone, so the two no longer compare equal.
    material->addSubMaterial()->setName("inner");
    RefPointer<Material> withSub = material->clone();
    ASSERT_EQ(withSub->getSubMaterialCount(), 1u);
    EXPECT_EQ(withSub->findSubMaterial("inner")->getName(), "inner");
    EXPECT_FALSE(*withSub == *material);

    Material assigned;
    assigned = *material;
    EXPECT_EQ(assigned.getValue("shine").getFloat(), 3.0f);
    // Assignment makes new sub-materials too, so changing one in the copy leaves the source's
    // alone.
    EXPECT_NE(assigned.getSubMaterial(0), material->getSubMaterial(0));
}

TEST_F(MaterialTest, StreamHeadersAndCounts)
{
    Material material;
    material.setActiveTechnique("Kept");
    // The "0tam" form has no technique field, so the name is replaced while the technique set
    // beforehand stays.
    MemoryStream old = stream("0tam", false, "", 0);
    material.readStream(old);
    EXPECT_EQ(material.getName(), "named");
    EXPECT_EQ(material.getActiveTechnique(), "Kept");

    // A negative count is read as no values, and the fields after it are still taken from the
    // stream.
    MemoryStream negative = stream("1tam", true, "Other", -1);
    material.readStream(negative);
    EXPECT_EQ(material.getActiveTechnique(), "Other");
    EXPECT_TRUE(material.getValues().empty());

    // Stores a value first, so that the check after the failed read can show it is gone. A read
    // that throws leaves the material changed.
    material.setFloat("x", 1.0f);
    MemoryStream bad = stream("2tam", true, "", 0);
    try {
        material.readStream(bad);
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Invalid header in material stream");
    }
    EXPECT_TRUE(material.getValues().empty()); // cleared before the header was read

    // A count the rest of the stream cannot hold is refused before anything is read.
    MemoryStream huge = stream("1tam", true, "", 2000000000);
    // The stream claims two billion values but has only two zero integers left. Trusting the count
    // could mean a huge allocation or a very long loop.
    try {
        material.readStream(huge);
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Invalid value count in material stream");
    }
}

TEST_F(MaterialTest, DeeplyNestedSubMaterialsAreRefused)
{
    // Builds a chain with the given number of sub-materials below the root and returns it written
    // out. Writing has no depth limit of its own here, so the refusal below comes from reading.
    auto nested = [](int depth) {
        Material root;
        Material* at = &root;
        for (int i = 0; i < depth; ++i)
            at = at->addSubMaterial();
        MemoryStream out;
        root.writeStream(out);
        out.seek(0);
        return out;
    };
    Material material;
    // The root does not count towards the limit: exactly MaxStreamDepth levels below it are read,
    // and one more is refused.
    MemoryStream allowed = nested(Material::MaxStreamDepth);
    EXPECT_NO_THROW(material.readStream(allowed));
    MemoryStream tooDeep = nested(Material::MaxStreamDepth + 1);
    try {
        material.readStream(tooDeep);
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Sub-materials nested too deeply in material stream");
    }
}

TEST_F(MaterialTest, ValueMapForm)
{
    Shader* shader = loadShader("shaders/simple.shader");
    Material material;
    material.setShader(shader);
    material.setFloat("shine", 4.0f);
    material.setValue("diffuse", Variant("textures/a.png"));
    ValueMap map;
    // An entry the material does not use, to show that writing adds to the map and does not
    // replace its contents.
    map["other"] = Variant(1);
    material.writeToValueMap(map);
    EXPECT_EQ(map["shader"].getString(), "shaders/simple.shader");
    EXPECT_EQ(map["textures"]["diffuse"].getString(), "textures/a.png");
    EXPECT_EQ(map["values"]["shine"].getFloat(), 4.0f);
    EXPECT_EQ(map["other"].getInteger(), 1);

    Material read;
    read.readFromValueMap(map);
    // The map holds the shader by id, and looking that id up again gives the object already
    // loaded.
    EXPECT_EQ(read.getShader(), shader);
    EXPECT_EQ(read.getValue("shine").getFloat(), 4.0f);
    EXPECT_NE(read.getTexture("diffuse"), nullptr);

    // A map with no entries is an error and does not give a default material.
    EXPECT_THROW(read.readFromValueMap(ValueMap()), ZylEngine::Exception);
}

} // namespace

TEST_F(MaterialTest, MaterialsHeldInValuesCountTowardsTheNestingLimit)
{
    // A value may hold a whole material as an embedded object; its reading once started counting
    // again at 0, so such materials inside each other overflowed the stack.
    const std::string className = Material().getClassName();
    // Embedded objects are made from the class name in the stream, so Material has to be known to
    // the factory. It is added only if it is not registered yet.
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    if (!factory.factoryExists(className))
        factory.addClass<Material>(className, "RefCounted,Object,Serializable");
    // Builds the bytes from the inside out: the first pass writes the innermost material, and each
    // later pass wraps the bytes so far as a value of a new one. As this is a loop, making
    // thousands of levels does not recurse.
    const auto nested = [&](int levels) {
        std::string bytes;
        for (int i = 0; i <= levels; ++i) {
            MemoryStream level;
            level.writeData("1tam", 4);
            // The outermost material is level0 and the innermost carries the full count: for
            // nested(3), pass 0 writes level3 and pass 3 writes level0.
            ZylEngine::WriteStream(level, "level" + std::to_string(levels - i));
            ZylEngine::WriteStream(level, false);
            ZylEngine::WriteStream(level, std::string());
            ZylEngine::WriteStream(level, i == 0 ? 0 : 1);
            if (i > 0) {
                ZylEngine::WriteStream(level, std::string("inner"));
                // An embedded object is stored as a one-byte type code, its class name, the length
                // of its data and the data itself. Leaving one out would shift the fields after
                // it.
                const uint8_t code = uint8_t(Variant::ValueType::Object);
                level.writeData(&code, 1);
                ZylEngine::WriteStream(level, className);
                ZylEngine::WriteStream(level, uint32_t(bytes.size()));
                level.writeData(bytes.data(), long(bytes.size()));
            }
            ZylEngine::WriteStream(level, 0);
            ZylEngine::WriteStream(level, 0);
            // The finished level becomes the payload for the next pass, or the result after the
            // last one.
            bytes.assign(level.getData(), size_t(level.getSize()));
        }
        return bytes;
    };
    const auto read = [](const std::string& bytes, Material& into) {
        MemoryStream in(bytes.data(), long(bytes.size()));
        into.readStream(in);
    };

    Material material;
    read(nested(3), material);
    const Material* at = &material;
    // Follows the chain three steps down from level0 to level3. The materials on the way are owned
    // by the values that hold them, so the pointer is good only while the outer material keeps its
    // values.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(at->getValue("inner").getType(), Variant::ValueType::Object) << i;
        at = dynamic_cast<const Material*>(at->getValue("inner").getObject());
        ASSERT_NE(at, nullptr);
    }
    EXPECT_EQ(at->getName(), "level3");

    try {
        // Reading into the same material clears its values, so the pointer from the loop above
        // must not be used from here on.
        read(nested(5000), material);
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        // Looks for a part of the message only, so the check does not depend on which kind of
        // nesting the full text names.
        EXPECT_NE(e.getMessage().find("nested too deeply"), std::string::npos) << e.getMessage();
    }
}
