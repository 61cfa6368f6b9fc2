#pragma once

#include "FormRegistry.h"

#include <QDialog>
#include <QString>
#include <QWidget>

class QLabel;
class QTextBrowser;

namespace velmora {

class JobSlot;

// "关于 Velmora": the version, the database in use (the file, or the server, the database and the
// user) and the engine's version as the connection reports it, read by a worker. Modal.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);
    ~frmAbout() override;

    QLabel *versionLabel() const { return version_; }
    QLabel *databaseLabel() const { return database_; }
    QLabel *engineLabel() const { return engine_; }

private:
    QLabel *version_;
    QLabel *database_;
    QLabel *engine_;
    JobSlot *engineJob_;
};

// "使用说明": the user's part of the README (what comes before its developers' sections), with its
// pictures, built into the program, so that an installed copy shows it as well. A window of its own
// beside the others.
class frmGuide : public QWidget {
    Q_OBJECT
public:
    explicit frmGuide(QWidget *parent = nullptr);

    QTextBrowser *browser() const { return browser_; }

private:
    QTextBrowser *browser_;
};

// The user's part of a README: everything before its "## Tests" section (the whole text when
// there is none).
QString guideText(const QString &readme);

// The forms of the 帮助 menu by item name.
MenuFormTable helpMenuForms();

}  // namespace velmora
