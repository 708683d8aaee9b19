/*
 * Turns a resource ID into a texture through the engine's ResourceManager service, giving null for
 * an empty ID and otherwise either a texture or an exception.
 */
#include "ZylInterface/TextureResources.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"

namespace ZylInterface {

ZylGraphics::Texture* findTextureResource(const std::string& resourceId, bool background)
{
    if (resourceId.empty())
        return nullptr;
    auto* resources =
        dynamic_cast<ZylEngine::Services::ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
    if (!resources)
        throw ZylEngine::Exception("The service ResourceManager is not a resource manager");
    ZylEngine::Base::Resource* resource =
        resources->getFileResource(ZylGraphics::Texture::getClassNameStatic(), resourceId, background,
                                   ZylEngine::Base::TaskPriority(3), nullptr);
    // A null resource also comes out of this cast as null and throws, so a non-empty ID never
    // yields a null texture.
    auto* texture = dynamic_cast<ZylGraphics::Texture*>(resource);
    if (!texture)
        throw ZylEngine::Exception("The resource " + resourceId + " is not a texture");
    return texture;
}

} // namespace ZylInterface
