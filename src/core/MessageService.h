#pragma once

#include <QString>
#include <QStringList>
#include <functional>

/// Every message box, question and report window of the program goes through here.
/// In a person's session it shows a QMessageBox; tests install an answerer that
/// records what was shown and answers; an unattended run writes the text to standard
/// error and takes the unattended answer (normally the default button), so nothing ever
/// blocks there.
enum class MsgIcon { None, Information, Exclamation, Critical, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgResult { None, Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct MessageRecord {
    QString text;
    /// More text behind the message's Show Details button, in a part that scrolls (a long
    /// list that would make the box taller than the screen); follows the text on standard
    /// error when nobody is there.
    QString details;
    QString title;           ///< as shown: an empty title becomes the application's title
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    MsgResult defaultButton = MsgResult::None;  ///< None: the first button
    /// Taken when nobody is there to answer; None: the default button. A question whose
    /// Yes would open a browser or an editor gives No here.
    MsgResult unattendedAnswer = MsgResult::None;
    QString kind;            ///< "message", or the name of a window shown through the service
    MsgResult answer = MsgResult::None;
};

class MessageService
{
public:
    using Answerer = std::function<MsgResult(const MessageRecord &)>;

    /// Shows a message and returns the button chosen.
    static MsgResult show(const QString &text, const QString &title = QString(),
                          MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok,
                          MsgResult defaultButton = MsgResult::None,
                          MsgResult unattendedAnswer = MsgResult::None);

    /// Shows a message given whole (with details, say) and returns the button chosen.
    static MsgResult showMessage(const MessageRecord &record);

    /// For windows that stand in for a message (the error report): when an answerer is
    /// installed, the run is unattended, or no window can be shown here (no widget
    /// application, or not its thread), the record is passed on and `interactive` is not
    /// called; otherwise `interactive` runs (normally a dialog's exec()) and its result is
    /// returned. Windows are made only inside `interactive`.
    static MsgResult showWindow(const MessageRecord &record,
                                const std::function<MsgResult()> &interactive);

    /// Tests: every message goes to `answerer` instead of a window. Pass {} to remove.
    static void setAnswerer(Answerer answerer);
    /// The window that shows a message to a person (InstallMessageBoxWindow sets it). Until
    /// one is set, messages go to standard error as in an unattended run, so that a program
    /// without windows needs no window library.
    static void setMessageWindow(Answerer window);
    /// Unattended runs: messages go to standard error with the answer taken.
    static void setUnattended(bool on);
    static bool unattended();
    /// True when a window would block (no answerer, not unattended, and a widget
    /// application on its own thread).
    static bool interactive();

    /// Everything shown since the last clear (kept for tests and the unattended log).
    static const QList<MessageRecord> &history();
    static void clearHistory();

    static QString applicationTitle();
    /// The button a person gets by pressing Enter.
    static MsgResult defaultAnswer(const MessageRecord &record);
    /// The answer when nobody is there: the record's unattended answer, else the default.
    static MsgResult unattendedAnswer(const MessageRecord &record);
};
