#pragma once

#include "core/ServerInfo.h"

#include <QString>
#include <QList>
#include <QVector>
#include <array>

// The settings block: loaded from the settings store at start-up (LoadSettings) and
// changed by the Options dialog, which writes the store and the global together.
extern long glngCommandTimeout;        ///< seconds; Timeout, default 30
extern long glngMaxRowsInDiffTable;    ///< MaxRowsInDiffTable, default 500
extern bool gblnShowOwners;
extern bool gblnCaseSensitive;
extern bool gblnDataCaseSensitive;
extern bool gblnIgnoreWhitespace;
extern bool gblnIgnoreComments;
extern bool gblnIgnoreIndexes;
extern long glngCursorLocation;        ///< 2 server-side cursor, 3 client-side
extern long glngCacheSize;             ///< CacheSize, default 5
extern bool gblnShowSecToolbar;
extern bool gblnIgnoreSysObjects;
extern bool gblnFilterOfflineDbs;
extern bool gblnIgnoreColSeq;
extern bool gblnAutoSelTargetObj;
extern bool gblnAnalyzeConstraints;
extern bool gblnAutoSaveSchemas;

/// When on, the data-access layer reports failures only by its result.
extern bool gblnNoErrorMessages;

/// The two panes' server records: [0] Source, [1] Target.
extern std::array<ServerInfo, 2> gudtServ;
/// The registered servers, indexed from 1 by settings key number; element 0 is unused.
extern QVector<ServerInfo> gudtServers;

// Settings store keys of the settings block.
inline const char *const kRegKeyRoot = "Software\\QVN";
inline const char *const kRegKeyComparisons = "Software\\QVN\\Comparisons";
inline const char *const kRegKeyServers = "Software\\QVN\\Servers";

/// One setting of the store, declared once: LoadSettings, the readers and the Options
/// dialog all walk kSettings.
struct SettingDecl {
    enum class Kind {
        Switch,   ///< on only when the stored number is exactly 1
        Number,   ///< the stored number, corrected into [minimum, maximum]
    };
    const char *valueName;   ///< value name in the store
    const char *keyPath;     ///< kRegKeyRoot, kRegKeyComparisons or kRegKeyServers
    Kind kind;
    long defaultValue;
    long minimum;            ///< a stored number below it reads as `belowMinimum`,
    long maximum;            ///< one above it as `maximum`
    bool *flag;              ///< the global a switch is loaded into, or null
    long *number;            ///< the global a number is loaded into, or null
    /// Read from the store each time it is needed (no global, or a global filled another way).
    bool onDemand;
    long belowMinimum;       ///< what a number below `minimum` reads as
    /// The control of the Options dialog that shows it, or null when the dialog has none.
    const char *control;
    /// Position (1-based) in which the Options dialog writes it; 0 when it has no control.
    int optionsOrder;
    /// The Options dialog shows the stored value rather than the global.
    bool optionsShowsStore;
};

/// Every setting of the block, in the order LoadSettings loads them.
extern const std::array<SettingDecl, 21> kSettings;

/// The declaration of a value name (letter case ignored); null when there is none.
const SettingDecl *FindSetting(const QString &valueName);
/// The stored value of a declared setting: 0 or 1 for a switch, the number (out-of-range
/// values corrected) for a number.
long ReadSetting(const SettingDecl &setting);

/// A number brought into the declared range: below the minimum it becomes `belowMinimum`,
/// above the maximum the maximum.
long CorrectSettingValue(const SettingDecl &setting, long value);
/// The settings the Options dialog edits, in the order it writes them.
QList<const SettingDecl *> OptionsSettings();

/// Fills the settings block from the settings store; also loads the registered servers
/// (through gLoadServersHook). When the store's file exists but cannot be read it says so
/// once, naming the file.
void LoadSettings();

// One reader per setting. Switches are on only when the stored number is exactly 1.
bool GetShowOwners();
bool GetCaseSensitive();
bool GetDataCaseSensitive();
bool GetIgnoreWhitespace();
bool GetIgnoreComments();
bool GetIgnoreIndexes();
bool GetIgnoreColSeq();
bool GetAutoSelTargetObj();
bool GetAnalyzeConstraints();
bool GetAutoSaveSchemas();
bool GetIgnoreSysObjects();
bool GetFilterOfflineDbs();
bool GetCursorConnectionUseServer();
bool GetShowDataCompOpt();
bool GetPromptToSave();
bool GetPreserveDbSel();
bool GetAutoConnect();
long GetMaxRowsInDiffTable();
long GetCacheSize();
/// Seconds a connection may take to log in (value LoginTimeout under the servers' key,
/// default 15; 0 waits without limit).
long GetLoginTimeout();
