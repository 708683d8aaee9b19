/*
 * Keeps the list of passes made from one shader and answers for them as a whole.
 */
#include "ZylGraphics/Shading/Technique.h"

#include <algorithm>

namespace ZylGraphics {

Pass* Technique::addPass()
{
    mPasses.emplace_back(new Pass(mShader));
    // The list keeps the reference; the caller gets a bare pointer.
    return mPasses.back().get();
}

void Technique::removePass(Pass* pass)
{
    auto it = std::find_if(mPasses.begin(), mPasses.end(),
                           [pass](const ZylEngine::Tools::RefPointer<Pass>& item) { return item.get() == pass; });
    // A pass that is not in the list changes nothing.
    if (it != mPasses.end())
        mPasses.erase(it);
}

int Technique::getMinimumProfile() const
{
    // With no passes the loop would give 0, so 6 is returned instead.
    if (mPasses.empty())
        return 6;
    int profile = 0;
    // The most demanding pass decides: profiles 2 and 3 give 3.
    for (const auto& pass : mPasses)
        profile = std::max(profile, int(pass->getMinimumProfile()));
    return profile;
}

bool Technique::isLoaded() const
{
    // A technique without passes counts as loaded.
    for (const auto& pass : mPasses) {
        if (!pass->isLoaded())
            return false;
    }
    return true;
}

void Technique::validate()
{
    for (const auto& pass : mPasses)
        pass->validate();
}

} // namespace ZylGraphics
