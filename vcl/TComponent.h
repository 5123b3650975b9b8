// Components: an owner destroys the components it owns; each keeps a plain back pointer to
// its owner. A component has a name and a state whose design flag a form designer sets.
#pragma once

#include "TNotifyEvent.h"
#include "TObject.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

enum TComponentStateFlag : uint32_t {
    csLoading = 0x01,
    csDesigning = 0x02,
    csDestroying = 0x04,
};
using TComponentState = uint32_t;

struct TClassInfo;

class TComponent : public TObject {
public:
    // The owner (may be null) takes the new component into its list and destroys it later.
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    const std::vector<TComponent*>& Components() const { return FComponents; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* FindComponent(std::u16string_view name) const;
    // Destroys the owned components, the last one first.
    void DestroyComponents();

    const std::u16string& Name() const { return FName; }
    void SetName(std::u16string name) { FName = std::move(name); }

    TComponentState ComponentState() const { return FComponentState; }
    void SetDesigning(bool value);
    void SetLoading(bool value);

    // Class information for the form description reader.
    static const TClassInfo& StaticClassInfo();
    virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
    // The published method of this name as an event, if the class has one.
    virtual std::optional<TNotifyEvent> MethodAddress(std::u16string_view name);
    // Binds a component that the reader made to the published field of that name.
    virtual bool BindField(std::u16string_view name, TComponent* component);
    // The component whose block encloses this one in a form description (a control's parent).
    virtual void SetParentComponent(TComponent*) {}
    // Called for every component once its whole description has been read.
    virtual void Loaded() {}

private:
    void Insert(TComponent* c) { FComponents.push_back(c); }
    void Remove(TComponent* c);

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::u16string FName;
    TComponentState FComponentState = 0;
};

} // namespace vcl
