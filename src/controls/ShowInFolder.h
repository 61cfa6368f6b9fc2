#pragma once

#include <QString>
#include <functional>

namespace velmora {

// Shows the folder that holds a file in the desktop's file manager (the file selected where the
// platform's file manager takes that). The platform's part lives here alone.

// Whether this desktop has a way to show a folder (on Linux the desktop's opener, xdg-open).
bool canShowInFolder();
// Shows the folder of filePath; false when nothing could be started for it.
bool showInFolder(const QString &filePath);
// Replaces how a folder is shown (tests install one that records the path, and can then always
// show one); an empty function restores the desktop's way.
void setFolderShower(std::function<bool(const QString &filePath)> shower);

}  // namespace velmora
