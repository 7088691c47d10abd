#pragma once

#include <QString>
#include <QtGlobal>

/// What a long run (a compare-all, a data comparison, the database information report,
/// print-all, the data analyser) tells the window that shows it, and what it asks that
/// window. Each run calls the members it has a use for; every call may yield to the event
/// loop. A run handed no progress (nullptr) works silently and is never cancelled.
class RunProgress
{
public:
    virtual ~RunProgress() = default;
    /// The run has started: the view shows its progress and starts its clock.
    virtual void runStarted() {}
    /// Progress line `line` (from 0: one per object type or stage) shows `caption`.
    virtual void typeLine(int line, const QString &caption)
    {
        Q_UNUSED(line)
        Q_UNUSED(caption)
    }
    /// The object being worked on ("" between passes).
    virtual void currentObject(const QString &name) { Q_UNUSED(name) }
    /// `done` of `total` steps (records, rows, objects) are behind the run.
    virtual void step(qint64 done, qint64 total)
    {
        Q_UNUSED(done)
        Q_UNUSED(total)
    }
    /// The time since the start, "hh:mm:ss"; the view yields here, so Cancel can be pressed.
    virtual void elapsed(const QString &text) { Q_UNUSED(text) }
    /// The run has ended, whatever the outcome.
    virtual void runEnded() {}
    /// Polled between steps: true asks the run to stop at once. A view may yield here.
    virtual bool cancelled() { return false; }
};

/// True when `progress` asks the run to stop (never for nullptr).
inline bool RunCancelled(RunProgress *progress)
{
    return progress && progress->cancelled();
}
