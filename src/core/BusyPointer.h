#pragma once

#include <Qt>
#include <functional>

// The one way the program changes the mouse pointer (the hourglass while it works, the
// arrow over a report). Everything goes through a seam that does nothing without a GUI
// application or off its thread, so the data layer runs the same in a console program,
// a worker thread and a test; tests may replace the seam to watch what is asked.

struct PointerSeam {
    /// Puts `shape` on top of the pointer stack; false when nothing was put up.
    std::function<bool(Qt::CursorShape)> push;
    /// Takes the top shape off; nothing when the stack is empty.
    std::function<void()> pop;
    /// The shape on top, or Qt::ArrowCursor with `*any` false when the stack is empty.
    std::function<Qt::CursorShape(bool *any)> top;
};

/// The seam in use; the default one drives the GUI application's override pointer.
PointerSeam &Pointer();
/// Replaces the seam (tests); an empty seam puts the default one back.
void SetPointerSeam(PointerSeam seam);
/// True when the default seam would act here: a GUI application exists and this is its thread.
bool PointerAvailable();

/// True when some shape is on the stack.
bool PointerOverridden();
/// The hourglass, unless a shape is already up (the callers that show it until told).
void ShowBusyPointer();
/// Takes one shape off, when there is one.
void RestoreBusyPointer();
/// Takes every shape off (a window that starts a person's work).
void ResetPointer();

/// A shape for the life of the guard, taken off on every way out.
class ScopedPointer
{
public:
    explicit ScopedPointer(Qt::CursorShape shape = Qt::WaitCursor, bool onlyIfOverridden = false);
    ~ScopedPointer() { release(); }
    ScopedPointer(const ScopedPointer &) = delete;
    ScopedPointer &operator=(const ScopedPointer &) = delete;
    void release();

private:
    bool m_set = false;
};
