#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"

/// The data model of a creature mind: plain reference-counted values that game code fills.
/// Numbers start at 0.
namespace Serkala {

using AIReference = ZylEngine::Tools::RefPointer<ZylEngine::Base::RefCounted>;
using AIReferenceList = std::list<AIReference>;
using AIReferenceMap = std::map<std::string, AIReference>;

class AIAction : public ZylEngine::Base::RefCounted {};
class AIInterruption : public ZylEngine::Base::RefCounted {};
class AIModule : public ZylEngine::Base::RefCounted {};
class AIStat : public ZylEngine::Base::RefCounted {};
class AIRoutineState : public ZylEngine::Base::RefCounted {};

/// A need of the creature; how urgent it is now, 0 meaning satisfied.
class AINeed : public ZylEngine::Base::RefCounted {
public:
    virtual float getUrgency(double worldTime) const = 0;
};

class AIRoutine : public ZylEngine::Base::RefCounted {
public:
    static constexpr int StateCount = 16;
    std::array<AIRoutineState, StateCount> states;
};

class AIKnowledge : public ZylEngine::Base::RefCounted {
public:
    int32_t kind = 0;
    std::string subjectID, subjectTemplateID, sceneID, topic, text;
    double learnedTime = 0.0;
    bool confirmed = false;
    bool shared = false;
};

class AIKnowledgePacket : public ZylEngine::Base::RefCounted {
public:
    AIReferenceList knowledge;
};

class AIKnowledgeInstance : public ZylEngine::Base::RefCounted {
public:
    AIReference knowledge;
    std::string sourceID;
    double firstHeardTime = 0.0;
    double lastHeardTime = 0.0;
    int32_t timesHeard = 0;
    int32_t trust = 0;
    int32_t importance = 0;
};

/// Something that acts on the creature for a while.
class AIStatusEffect : public ZylEngine::Base::RefCounted {
public:
    virtual void onBegin() = 0;
    virtual void onUpdate(float delta) = 0;
    virtual void onEnd() = 0;
    double startTime = 0.0;
};

/// An emotion as a status effect; its effects on statistics by name. Abstract like its base.
class AIEmotionStatusEffect : public AIStatusEffect {
public:
    std::map<std::string, float> statisticEffects;
    std::string emotion;
    uint32_t strength = 0;
    uint32_t flags = 0;
};

class AIEmotion : public ZylEngine::Base::RefCounted {
public:
    std::string name;
    uint32_t intensity = 0;
};

class AIImpression : public ZylEngine::Base::RefCounted {
public:
    float value = 0.0f;
    std::string reason;
    double time = 0.0;
};

/// The creature's stance toward someone: the sum of its impressions.
class AIDisposition : public ZylEngine::Base::RefCounted {
public:
    /// The sum of the impressions' values (the world time is not consulted).
    virtual float getImpression(double worldTime) const;

    std::list<ZylEngine::Tools::RefPointer<AIImpression>> impressions;
    std::string subjectID;
    std::string description;
};

class AISimulation : public ZylEngine::Base::RefCounted {
public:
    static constexpr int RoutineCount = 6;
    AIReferenceMap modules;
    AIReferenceList actions;
    AIReferenceList interruptions;
    std::list<AIReferenceMap> memories;
    AIReferenceMap needs;
    std::array<AIRoutine, RoutineCount> routines;
    AIReferenceMap dispositions;
    AIReferenceList statusEffects;
};

} // namespace Serkala
