#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace velmora {

struct ReportDocument;

// Shows doc in the print preview, from which the user prints it. Modal.
void showPrintPreview(QWidget *parent, const ReportDocument &doc);
// Replaces the preview (tests install one that records the document); an empty function
// restores it.
void setPrintPreviewer(std::function<void(QWidget *parent, const ReportDocument &doc)> previewer);

// Asks for a file name ("成员淘汰统计_20261222.pdf" suggested) and writes doc there as PDF; a
// failure shows the error box. Returns the path written, empty when cancelled or failed.
QString exportPdf(QWidget *parent, const ReportDocument &doc);

// A file name for an export of subject made today: "物流统计查询_20261222.csv", with characters
// that file names cannot hold replaced by "_".
QString exportFileName(const QString &subject, const QString &suffix);

}  // namespace velmora
