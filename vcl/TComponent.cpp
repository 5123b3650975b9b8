/*
 * Keeps the ownership tree and the state flags. A constructor enters the component in its owner's
 * list and the destructor takes it out again, after its own components are gone. The lookups at
 * the end are defaults that find nothing.
 */
#include "TComponent.h"

#include "TypeInfo.h"

#include <algorithm>

namespace vcl {

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner)
        FOwner->Insert(this);
}

TComponent::~TComponent() {
    FComponentState |= csDestroying;
    DestroyComponents();
    if (FOwner)
        FOwner->Remove(this);
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        // Unlinked on both sides before the delete, so the child's destructor does not call Remove
        // on this list, and a child destroying others cannot leave the loop with a stale entry.
        FComponents.pop_back();
        last->FOwner = nullptr;
        delete last;
    }
}

void TComponent::Remove(TComponent* c) {
    std::erase(FComponents, c);
}

TComponent* TComponent::FindComponent(std::u16string_view name) const {
    for (TComponent* c : FComponents)
        if (SameText(c->FName, name))
            return c;
    return nullptr;
}

void TComponent::SetDesigning(bool value) {
    FComponentState = value ? FComponentState | csDesigning : FComponentState & ~csDesigning;
}

void TComponent::SetLoading(bool value) {
    FComponentState = value ? FComponentState | csLoading : FComponentState & ~csLoading;
}

const TClassInfo& TComponent::StaticClassInfo() {
    static const TClassInfo info{u"TComponent", nullptr, {}, nullptr};
    return info;
}

std::optional<TNotifyEvent> TComponent::MethodAddress(std::u16string_view) {
    return std::nullopt;
}

bool TComponent::BindField(std::u16string_view, TComponent*) {
    return false;
}

} // namespace vcl
