/*
 * Gives a component its ID and the shared visibility tag lists. An ID left empty is generated when
 * first asked for and then kept, and copying asks for it that way, so source and copy end up with
 * the same ID.
 */
#include "Serkala/SimulationObjectComponent.h"

#include "ZylEngine/Platform/Guid.h"

namespace Serkala {

std::vector<std::string> SimulationObjectComponent::Everyone;
std::vector<std::string> SimulationObjectComponent::Owner;
std::vector<std::string> SimulationObjectComponent::Server;

SimulationObjectComponent::SimulationObjectComponent(const std::string& componentID)
    : mComponentID(componentID)
{
}

const std::string& SimulationObjectComponent::getComponentID() const
{
    if (mComponentID.empty())
        mComponentID = ZylEngine::Platform::Guid::generateString();
    return mComponentID;
}

SimulationObjectComponent::SimulationObjectComponent(const SimulationObjectComponent& other)
    : ZylEngine::Base::RefCounted(), Object(other), mComponentID(other.getComponentID()),
      mFriendlyName(other.mFriendlyName)
{
}

SimulationObjectComponent& SimulationObjectComponent::operator=(const SimulationObjectComponent& other)
{
    Object::operator=(other);
    mComponentID = other.getComponentID();
    mFriendlyName = other.mFriendlyName;
    return *this;
}

SimulationObjectComponent::~SimulationObjectComponent() = default;

// The lists are empty until this runs. It must run only once, because it appends: a second call
// would leave "server" twice in Server.
void SimulationObjectComponent::prepareStaticValues()
{
    Everyone.insert(Everyone.end(), {"everyone", "owner", "server"});
    Owner.insert(Owner.end(), {"owner", "server"});
    Server.push_back("server");
}

} // namespace Serkala
