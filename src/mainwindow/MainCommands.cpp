#include "mainwindow/MainCommands.h"

#include "core/ObjectTypeTable.h"

namespace {

MenuCommand cmd(long id, long parent, const char *caption, bool sep = false,
                const char *shortcut = "")
{
    return {id, parent, id, QString::fromUtf8(caption), CommandKind::Command, sep,
            QString::fromLatin1(shortcut), false};
}

MenuCommand popup(long id, long parent, const char *caption, bool sep = false, long key = 0)
{
    return {id, parent, key ? key : id, QString::fromUtf8(caption), CommandKind::Popup, sep,
            QString(), false};
}

MenuCommand debugOnly(MenuCommand c)
{
    c.debugOnly = true;
    return c;
}

QVector<MenuCommand> buildTable()
{
    QVector<MenuCommand> t;
    // Menu bar titles carry mnemonics that no other title or toolbar button of the window
    // uses: SQL and Debug would otherwise share S and D with Structure and Data.
    t << popup(100, 0, "&File");
    t << cmd(101, 100, "&Connect to the Server", false, "F5")
      << cmd(102, 100, "Refresh - &Source", true)
      << cmd(103, 100, "Refresh - &Target")
      << cmd(104, 100, "&Run Saved Comparison Process", true, "Ctrl+F5")
      << cmd(105, 100, "E&xit", true);

    t << popup(200, 0, "&Structure Comparisons");
    t << cmd(201, 200, "Compare &Selected Objects", false, "F7")
      << cmd(202, 200, "Compare &All Objects", false, "F8")
      << popup(203, 200, "&Bulk Comparisons", true)
      << popup(204, 203, "&Simple");
    // Command k of each bulk menu compares the type of flag k.
    const auto typeCommands = [&t](long first, long parent, const char *words, const char *tail) {
        for (int i = 0; i < kTypeMenuCount; ++i)
            if (const char *caption = FindObjectTypeRowByEncIndex(i)->menuCaption)
                t << cmd(first + i, parent, (QByteArray(words) + caption + tail).constData());
    };
    typeCommands(205, 204, "Compare All ", "");
    t << popup(220, 203, "&Details");
    typeCommands(221, 220, "Compare All ", " - Details");
    // "Selective" takes L: S is "Compare Selected Objects" in the same menu.
    t << popup(230, 200, "Se&lective Comparisons")
      << popup(230, 230, "&Simple", false, kSelectiveSimpleKey);
    typeCommands(231, kSelectiveSimpleKey, "Compare Selected ", "");
    t << popup(240, 230, "&Details");
    typeCommands(241, 240, "Compare Selected ", " - Details");
    t << cmd(250, 200, "Compare and Print All Tables", true);

    t << popup(300, 0, "&Data Comparisons");
    t << cmd(310, 300, "Compare &Data in Single Pair of Tables", false, "F9")
      << cmd(320, 300, "Compare Data in &Selected Tables")
      << cmd(330, 300, "Compare Data in &All Tables");

    t << popup(400, 0, "S&QL");
    t << cmd(410, 400, "Build SQL CREATE Statement - &Source")
      << cmd(420, 400, "Build SQL CREATE Statement - &Target");

    t << popup(500, 0, "&Tools");
    t << cmd(501, 500, "&Add Server")
      << cmd(502, 500, "&Remove Server")
      << popup(503, 500, "Data Analyzer", true)
      << cmd(504, 503, "Analyze Data in Source Table")
      << cmd(505, 503, "Analyze Data in Target Table")
      << popup(506, 500, "&Find Object", true)
      << cmd(507, 506, "In &Source Database")
      << cmd(508, 506, "In &Target Database")
      << cmd(509, 500, "Atta&ch Database", true)
      << cmd(510, 500, "List All Ignored Columns - &Data Comparisons", true)
      << cmd(511, 500, "List All Ignored Columns - &Structure Comparisons")
      << cmd(513, 500, "&Options...", true);

    t << popup(600, 0, "&Help");
    t << cmd(610, 600, "&Index...", false, "F1")
      << cmd(620, 600, "&Tip of the Day...", false, "Ctrl+F1")
      << cmd(630, 600, "Technical &Support")
      << cmd(660, 600, "&About...", true, "Shift+F1");

    t << debugOnly(popup(800, 0, "De&bug"));
    const std::pair<long, const char *> debug[] = {
        {801, "Create Objects"}, {802, "Db_GetObjSchemaById"}, {803, "Temp"},
        {805, "Execute Stored Procedure"}, {806, "&Attach Database"}, {807, "&Compare Tables"},
        {808, "&Show List of Objects"}, {809, "Strip Comments"}, {810, "Get Table Constrains"},
        {811, "Get Table Indexes"}, {812, "Create Stored Procedures"}, {813, "&Options"},
        {814, "&Data Comparison Options"}, {815, "&Get Server Version"}, {816, "Options &New"},
        {817, "Error &Report"}};
    for (const auto &[id, caption] : debug)
        t << debugOnly(cmd(id, 800, caption));

    // The script-pane pop-up is built on each right click from these actions.
    const std::pair<long, const char *> script[] = {
        {700, "Refresh"}, {710, "Show Color Schema"}, {720, "Visualize Differences"},
        {730, "Ignore Columns"}, {740, "Compare Highlighted Sections"},
        {750, "Build SQL CREATE Statement"}, {760, "Find references to non-existent objects"},
        {770, "Print"}, {780, "Print Source And Target"}};
    for (const auto &[id, caption] : script)
        t << cmd(id, kScriptPopupParent, caption);
    return t;
}

} // namespace

const QVector<MenuCommand> &MenuCommandTable()
{
    static const QVector<MenuCommand> table = buildTable();
    return table;
}

const MenuCommand *FindMenuCommand(long id)
{
    for (const MenuCommand &c : MenuCommandTable())
        if (c.id == id)
            return &c;
    return nullptr;
}
