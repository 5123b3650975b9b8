// The simulation's process entry: hands over to the program's wWinMain as the loader would.
#include "desktop.h"

int main() {
    static WCHAR empty[] = {0};
    return wWinMain(GetModuleHandleW(nullptr), nullptr, empty, SW_SHOWNORMAL);
}
