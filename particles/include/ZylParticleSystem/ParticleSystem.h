#pragma once

#include <list>
#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylParticleSystem/ParticleAffector.h"
#include "ZylParticleSystem/ParticleValue.h"

namespace ZylParticleSystem {

class ParticleSystemInstance;

/// A free-text note in a graph editor.
class ParticleSystemComment : public ZylEngine::Base::Object {
public:
    ParticleSystemComment();
    std::string getClassName() const override { return "ParticleSystemComment"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;

    void write(ZylEngine::Base::Stream& stream) const;
    void read(const ZylEngine::Base::Stream& stream);

    const ZylEngine::Platform::Guid& getID() const { return mID; }
    void setID(const ZylEngine::Platform::Guid& id) { mID = id; }
    const std::string& getText() const { return mText; }
    void setText(const std::string& text) { mText = text; }
    const ZylEngine::Math::Rectangle& getNodeRectangle() const { return mNodeRectangle; }
    void setNodePosition(const ZylEngine::Math::Vector2& position);
    ZylEngine::Math::Vector2 getNodePosition() const;
    void setNodeSize(const ZylEngine::Math::Vector2& size);
    ZylEngine::Math::Vector2 getNodeSize() const;

private:
    ZylEngine::Math::Rectangle mNodeRectangle;
    std::string mText;
    ZylEngine::Platform::Guid mID;
};

/// A particle effect: value nodes, graph nodes and their links, read from and written to the
/// ".particlesystem" file, run per instance.
class ParticleSystem : public ZylEngine::Base::Resource {
public:
    using AffectorList = std::vector<ZylEngine::Tools::RefPointer<ParticleAffector>>;
    using ValueList = std::list<ZylEngine::Tools::RefPointer<ParticleValue>>;
    using CommentList = std::list<ZylEngine::Tools::RefPointer<ParticleSystemComment>>;

    ParticleSystem();
    ParticleSystem(const ParticleSystem& other);
    ParticleSystem& operator=(const ParticleSystem& other);
    ~ParticleSystem() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);

    std::string getClassName() const override { return "ParticleSystem"; }
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override {}
    void _saveStream(ZylEngine::Base::Stream* stream) override;
    void _finalize(ZylEngine::Base::Stream* stream, void* userData) override;

    /// Every node verifies and the particle links hold no loop that bypasses a frame queue
    /// (such a loop would hand a particle round for ever within one step).
    bool validate();
    bool isValid() const { return mValid; }
    void simulate(ParticleSystemInstance* instance, float dt);
    void start(ParticleSystemInstance* instance);
    void stop(ParticleSystemInstance* instance);
    void reset(ParticleSystemInstance* instance);

    /// Seeds every random node, and the particle generators of every instance started from
    /// now on, from one number, so a seeded run repeats exactly. Unseeded systems draw from
    /// the clock.
    void seed(unsigned int seed);
    bool isSeeded() const { return mSeeded; }
    unsigned int getSeed() const { return mSeed; }

    void addAffector(ParticleAffector* affector);
    void removeAffector(ParticleAffector* affector);
    void clearAffectors();
    const AffectorList& getAffectorList() const { return mAffectors; }
    ParticleAffector* getAffector(const std::string& id) const;

    void addParticleOutputConnection(const std::string& fromID, const std::string& outputName,
                                     const std::string& toID, const std::string& inputName);
    void removeParticleOutputConnection(const std::string& fromID, const std::string& outputName,
                                        const std::string& toID, const std::string& inputName);
    void addValueInputConnection(const std::string& sourceID, const std::string& sourceOutputName,
                                 const std::string& targetID, const std::string& targetInputName);
    void removeValueInputConnection(const std::string& sourceID, const std::string& sourceOutputName,
                                    const std::string& targetID, const std::string& targetInputName);

    ParticleValue* addValue(const std::string& className, const std::string& id);
    ParticleValue* getValue(const std::string& id) const;
    void setValue(const std::string& id, const ZylEngine::Tools::Variant& value);
    void removeValue(const std::string& id);
    void clearValues() { mValues.clear(); }
    const ValueList& getValueList() const { return mValues; }

    ParticleSystemComment* addComment();
    ParticleSystemComment* getComment(const std::string& id) const;
    void removeComment(const std::string& id);
    void clearComments() { mComments.clear(); }
    const CommentList& getCommentList() const { return mComments; }

    void clear();

private:
    void read(ZylEngine::Base::Stream& stream);
    bool hasUnqueuedLoop() const;
    /// Throws when a value link names a declared port of another kind than its source's.
    void checkValueLink(ParticleAffector* target, const std::string& inputName, const ParticleAffectorLink& link) const;

    AffectorList mAffectors;
    ValueList mValues;
    CommentList mComments;
    bool mValid = false;
    bool mSeeded = false;
    unsigned int mSeed = 0;
};

} // namespace ZylParticleSystem
