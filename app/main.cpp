// The program's main block: the application object, the main form from its description, the
// message loop; at the end the components are destroyed, the form with its own among them.
#include "app/Unit1.h"
#include "vcl/TApplication.h"

#include <exception>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    using vcl::Application;
    try {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        Application->CreateForm(Form1);
        Application->Run();
    } catch (...) {
        // The form could not be made (its description, or a window it needs): say why.
        Application->HandleException(std::current_exception());
    }
    Application->DestroyComponents();
    return 0;
}
