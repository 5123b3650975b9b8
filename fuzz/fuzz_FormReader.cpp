// Any form description through the reader, decoded from UTF-8 as the resource is. The reader
// either builds the form or raises the component library's error, naming the line; any other
// exception, a crash or a leak of what it made is a finding.
#include "FuzzInput.h"

#include "clipboard/ZtClipDetector.h"
#include "vcl/Exception.h"
#include "vcl/FormReader.h"
#include "vcl/TButton.h"
#include "vcl/TForm.h"
#include "vcl/TMemo.h"
#include "vcl/TypeInfo.h"
#include "winapi/sim/desktop.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A root with the main form's published fields and handlers, without its built-in description.
class TFuzzForm : public vcl::TForm {
public:
    TFuzzForm() : vcl::TForm(nullptr) {}

    vcl::TButton* Button1 = nullptr;
    vcl::TMemo* Memo1 = nullptr;
    TZtClipDetector* ZtClipDetector1 = nullptr;

    void Button1Click(vcl::TObject*) {}
    void ZtClipDetector1ClipChange(vcl::TObject*) {}

    static const vcl::TClassInfo& StaticClassInfo() {
        static const vcl::TClassInfo info{
            u"TFuzzForm", &vcl::TForm::StaticClassInfo(), {}, nullptr};
        return info;
    }
    const vcl::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::optional<vcl::TNotifyEvent> MethodAddress(std::u16string_view name) override {
        if (vcl::SameText(name, u"Button1Click"))
            return vcl::TNotifyEvent::Of<&TFuzzForm::Button1Click>(this);
        if (vcl::SameText(name, u"ZtClipDetector1ClipChange"))
            return vcl::TNotifyEvent::Of<&TFuzzForm::ZtClipDetector1ClipChange>(this);
        return vcl::TForm::MethodAddress(name);
    }

    bool BindField(std::u16string_view name, vcl::TComponent* component) override {
        if (vcl::SameText(name, u"Button1"))
            return Bind(Button1, component, name);
        if (vcl::SameText(name, u"Memo1"))
            return Bind(Memo1, component, name);
        if (vcl::SameText(name, u"ZtClipDetector1"))
            return Bind(ZtClipDetector1, component, name);
        return vcl::TForm::BindField(name, component);
    }

private:
    template <class T>
    static bool Bind(T*& field, vcl::TComponent* component, std::u16string_view name) {
        field = dynamic_cast<T*>(component);
        if (!field)
            throw vcl::EReadError(u"The field " + std::u16string(name) + u" is of class " +
                                  std::u16string(T::StaticClassInfo().name) + u", not " +
                                  std::u16string(component->ClassInfo().name));
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vcl::RegisterComponentClass(vcl::TButton::StaticClassInfo());
    vcl::RegisterComponentClass(vcl::TMemo::StaticClassInfo());
    vcl::RegisterComponentClass(TZtClipDetector::StaticClassInfo());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::Reset();
    const std::u16string text =
        vcl::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    auto root = std::make_unique<TFuzzForm>();
    try {
        vcl::ReadComponent(*root, text);
    } catch (const vcl::Exception& e) {
        Require(!e.Message().empty());
        Require(e.Message().find(u"line ") != std::u16string::npos);
    } catch (...) {
        Require(false);
    }
    root.reset();
    // Everything the form made went with it.
    Require(sim::desktop().WindowCount(sim::kOurPid) == 0);
    Require(sim::desktop().fonts.empty());
    Require(sim::desktop().clipViewer == nullptr);
    return 0;
}
