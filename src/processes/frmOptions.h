#pragma once

#include "core/ModalDialog.h"

#include <QMap>

class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
struct SettingDecl;

/// The Options window: a tree of three groups and sixteen pages, one setting per page
/// (three on the first). What each control shows and where it is saved comes from the
/// settings table (core/Settings.h).
class frmOptions : public ModalDialog
{
    Q_OBJECT
public:
    explicit frmOptions(QWidget *parent = nullptr);

    /// Shows the window; true when the settings were saved while it was open.
    static bool ShowUp(QWidget *parent = nullptr);

    /// Page keys in the order of the tree (group keys 100, 160 and 250 included).
    static QList<long> NodeKeys();
    static bool IsSelectionValid(long pageKey);
    /// The key of the page shown.
    long CurrentPage() const { return m_currentPage; }
    void LoadPage(long pageKey);

    void LoadData();
    /// Corrects rows and cache size below their limits (telling the user); false only on a
    /// number that cannot be read.
    bool ValidateData() override;
    bool ValidateTimeout(const QString &timeout);
    /// Validates and writes every setting; false (window stays open) when a value could not
    /// be written: the values before it are saved, the rest and their globals are not.
    bool SaveData() override;
    bool Saved() const { return mblnSaved; }

    QTreeWidget *TreeViewIcons = nullptr;
    QLineEdit *txtMaxRows = nullptr;
    QLineEdit *txtCacheSize = nullptr;
    QLineEdit *txtTimeout = nullptr;
    QRadioButton *optCurLoc[2] = {nullptr, nullptr};

protected:
    void OkAction() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPage(long key);
    QWidget *controlOf(const SettingDecl &setting) const;
    void TreeViewIcons_NodeClick(QTreeWidgetItem *node);
    void changed();
    void MaintainFonts();

    QStackedWidget *m_pages = nullptr;
    QMap<long, QWidget *> m_pageFrames;
    QMap<long, QTreeWidgetItem *> m_nodes;
    long m_currentPage = 105;
    bool mblnSaved = false;
};
