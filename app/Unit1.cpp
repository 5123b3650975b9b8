#include "Unit1.h"

#include "CapturePort.h"
#include "vcl/FormReader.h"
#include "vcl/TypeInfo.h"
#include "winapi/Handles.h"
#include "winapi/text.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>

TForm1* Form1 = nullptr;
HWND TargetWnd = nullptr;

// --- the finder ----------------------------------------------------------------------------

namespace {

constexpr BOOL kContinue = static_cast<BOOL>(-1); // all bits set
constexpr BOOL kStop = 0;
constexpr DWORD kPathCapacity = MAX_PATH;

// An exception inside the callback, carried past EnumWindows: a C++ exception must not
// unwind through the system's frames.
thread_local std::exception_ptr FinderError;

// What one search learnt of each process: whether its image is the target. A program with
// thousands of windows is then opened once per search, not once per window. Only the
// search that FindTopLevelWindowOf runs keeps one; other callers of the callback get the
// plain walk.
thread_local std::unordered_map<DWORD, bool>* SearchVerdicts = nullptr;

BOOL FinderStep(HWND hwnd, std::u16string& exchange) {
    BOOL result = kContinue;
    std::u16string target = exchange;
    for (char16_t& c : target)
        c = winapi::LowerAscii(c);

    // Within one search a process already found not to be the target needs no more look at
    // its windows: each look costs a call into the system (under Wine a round trip to its
    // server), and thousands of another program's windows can lie above the browser.
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    std::optional<bool> known;
    if (SearchVerdicts) {
        if (auto found = SearchVerdicts->find(pid); found != SearchVerdicts->end())
            known = found->second;
        if (known == false)
            return result;
    }

    // Only an application's own main window that is shown on the screen; no process is
    // opened for any other window.
    if (GetWindow(hwnd, GW_OWNER))
        return result;
    if (!IsWindowVisible(hwnd))
        return result;
    DWORD cloaked = 0; // stays 0 where the system cannot tell (no cloaking)
    DwmGetWindowAttribute(hwnd, DWMWA_CLOAKED, &cloaked, sizeof cloaked);
    if (cloaked)
        return result;

    if (known == true) {
        exchange = winapi::DecimalText(winapi::HandleValue(hwnd));
        return kStop;
    }
    // Until the query below answers, the process counts as not the target.
    if (SearchVerdicts)
        SearchVerdicts->emplace(pid, false);
    winapi::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    WCHAR buffer[kPathCapacity] = {};
    DWORD size = kPathCapacity;
    // A process that could not be opened fails here too.
    if (!QueryFullProcessImageNameW(process.get(), 0, buffer, &size))
        return result;

    const char16_t* path = winapi::as_u16cstr(buffer);
    std::u16string_view image(
        path, static_cast<size_t>(std::find(path, path + kPathCapacity, u'\0') - path));
    size_t sep = image.find_last_of(u"\\:");
    std::u16string_view file = sep == std::u16string_view::npos ? image : image.substr(sep + 1);

    std::u16string_view last4 =
        std::u16string_view(target).substr(target.size() >= 4 ? target.size() - 4 : 0);
    if (last4 != u".exe")
        target += u".exe";

    if (winapi::SameTextAscii(file, target)) {
        exchange = winapi::DecimalText(winapi::HandleValue(hwnd));
        result = kStop;
        if (SearchVerdicts)
            (*SearchVerdicts)[pid] = true;
    }
    return result;
}

} // namespace

BOOL CALLBACK EnumWindowsProc(HWND hwnd, LPARAM lParam) {
    try {
        return FinderStep(hwnd, *reinterpret_cast<std::u16string*>(lParam));
    } catch (...) {
        FinderError = std::current_exception();
        return kStop;
    }
}

HWND ReadHandleText(const std::u16string& text) {
    if (text.empty())
        return nullptr;
    uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return nullptr;
        value = value * 10 + static_cast<uint64_t>(c - u'0');
        if (value > 0xFFFFFFFFu)
            return nullptr;
    }
    return winapi::HandleFromValue(static_cast<uint32_t>(value));
}

HWND FindTopLevelWindowOf(const std::u16string& imageName) {
    std::u16string exchange = imageName;
    FinderError = nullptr;
    std::unordered_map<DWORD, bool> verdicts;
    SearchVerdicts = &verdicts;
    winapi::ScopeExit forget([] { SearchVerdicts = nullptr; });
    EnumWindows(EnumWindowsProc, reinterpret_cast<LPARAM>(&exchange));
    if (FinderError)
        std::rethrow_exception(std::exchange(FinderError, nullptr));
    return ReadHandleText(exchange);
}

// --- the form ------------------------------------------------------------------------------

TForm1::TForm1(vcl::TComponent* AOwner)
    : vcl::TForm(AOwner), FPort(std::make_unique<TCapturePort>(*this)),
      FCapture(std::make_unique<capture::Capture>(*FPort)) {
    FPort->Attach(FCapture.get());
    vcl::RegisterComponentClass(vcl::TButton::StaticClassInfo());
    vcl::RegisterComponentClass(vcl::TMemo::StaticClassInfo());
    vcl::RegisterComponentClass(TZtClipDetector::StaticClassInfo());
    vcl::ReadComponentRes(*this, u"TFORM1");
}

const vcl::TClassInfo& TForm1::StaticClassInfo() {
    static const vcl::TClassInfo info{u"TForm1", &vcl::TForm::StaticClassInfo(), {}, nullptr};
    return info;
}

std::optional<vcl::TNotifyEvent> TForm1::MethodAddress(std::u16string_view name) {
    if (vcl::SameText(name, u"Button1Click"))
        return vcl::TNotifyEvent::Of<&TForm1::Button1Click>(this);
    if (vcl::SameText(name, u"ZtClipDetector1ClipChange"))
        return vcl::TNotifyEvent::Of<&TForm1::ZtClipDetector1ClipChange>(this);
    return vcl::TForm::MethodAddress(name);
}

namespace {
template <class T> bool Bind(T*& field, vcl::TComponent* component, std::u16string_view name) {
    field = dynamic_cast<T*>(component);
    if (!field)
        throw vcl::EReadError(u"The field " + std::u16string(name) + u" is of class " +
                              std::u16string(T::StaticClassInfo().name) + u", not " +
                              std::u16string(component->ClassInfo().name));
    return true;
}
} // namespace

bool TForm1::BindField(std::u16string_view name, vcl::TComponent* component) {
    if (vcl::SameText(name, u"Button1"))
        return Bind(Button1, component, name);
    if (vcl::SameText(name, u"Memo1"))
        return Bind(Memo1, component, name);
    if (vcl::SameText(name, u"ZtClipDetector1"))
        return Bind(ZtClipDetector1, component, name);
    return vcl::TForm::BindField(name, component);
}

TForm1::~TForm1() {
    // The capture ends before the components go: nothing may reach it once it is gone.
    FCapture->Cancel();
    FCapture.reset();
    FPort.reset();
}

void TForm1::Button1Click(vcl::TObject*) {
    if (ZtClipDetector1)
        ZtClipDetector1->CheckForMissedChange(); // rejoins a chain that has failed us
    if (FCapture && FPort->ReadyToCapture())
        FCapture->Press();
}

void TForm1::ZtClipDetector1ClipChange(vcl::TObject*) {
    if (FCapture)
        FPort->ClipboardChanged();
}
