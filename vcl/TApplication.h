// The application object: creates the forms, runs the message loop until the main form
// closes, and shows the exceptions that leave message handlers.
#pragma once

#include "TComponent.h"

#include <exception>
#include <string>

namespace vcl {

class TForm;

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);

    void Initialize();
    bool MainFormOnTaskBar = false;
    std::u16string Title = u"SourceCapture";

    // Creates a form owned by the application; the first form created becomes the main form.
    template <class T> void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        if (!FMainForm)
            FMainForm = form;
    }
    TForm* MainForm() const { return FMainForm; }

    // Shows the main form and dispatches messages until it closes.
    void Run();
    // Handles what is waiting in the message queue, then returns.
    void ProcessMessages();

    // The standard error display: a message box with the exception's message.
    void HandleException(std::exception_ptr error) noexcept;
    void ShowException(const std::u16string& message) noexcept;

private:
    TForm* FMainForm = nullptr;
    friend class TForm;
};

extern TApplication* Application;

} // namespace vcl
