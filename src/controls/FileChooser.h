#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace velmora {

// A file the user is asked to name for saving: the dialog's caption, the suggested file name, the
// filter ("CSV 文件 (*.csv)"), the suffix added when the name typed has none, and the folder the
// dialog opens in (chooseSaveFile fills it in: the folder last saved to, else the user's
// documents folder).
struct SaveFileRequest {
    QString caption;
    QString suggestedName;
    QString filter;
    QString suffix;
    QString folder = {};
};

// Returns the path the user chose, or an empty text when the dialog was cancelled. Asking an
// existing file is confirmed by the dialog before it is named.
using SaveFileChooser = std::function<QString(QWidget *parent, const SaveFileRequest &request)>;

// Asks through the chooser in force: the save dialog, or what setSaveFileChooser installed. The
// folder of the path chosen is remembered in the settings file (SaveFolder) for the next time.
QString chooseSaveFile(QWidget *parent, const SaveFileRequest &request);
// Replaces the dialog (tests install one that answers with a path); an empty function restores it.
void setSaveFileChooser(SaveFileChooser chooser);

}  // namespace velmora
