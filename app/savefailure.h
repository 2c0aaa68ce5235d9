// What the user chooses after a file could not be saved at close.
#pragma once

enum class SaveFailureChoice {
    Retry,               // try to save that file again (the default: it keeps the data)
    KeepWindowOpen,      // do not close; the data stays in the window
    CloseWithoutSaving,  // close, leaving that file as it was
};
