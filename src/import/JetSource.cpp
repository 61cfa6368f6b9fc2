// An Access/Jet database file (Jet 3 .mdb, Jet 4 .mdb, .accdb), read by velmora-jet, a process of
// its own beside the running program: libmdb trusts the file's structures, and a damaged file
// can send it into endless loops, allocations and warnings. That process runs under limits of
// memory and processor time; here its warnings are capped and a reader that stops answering is
// ended, and any of these is reported as a damaged file, naming the table reading stopped in.

#include "ImportSource.h"

#include "DbError.h"
#include "JetStream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace velmora::import {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(JetSource)
};

using jetstream::Kind;
using jetstream::Message;

// A reader that sends nothing for this long is stuck: no page of a Jet file takes a second.
constexpr int kSilenceMs = 60'000;
// libmdb warns of what it cannot make sense of; this much warning text means a damaged file.
constexpr qsizetype kMaxWarningBytes = 256 * 1024;
constexpr int kPollMs = 200;

QString readerPath()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("velmora-jet.exe");
#else
    const QString name = QStringLiteral("velmora-jet");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// One run of velmora-jet and the frames it sends.
class ReaderProcess {
public:
    // where: what is read, for the message ("the list of tables", "the table 物流").
    ReaderProcess(const QString &file, const QStringList &args, QString where)
        : file_(QFileInfo(file).fileName()), where_(std::move(where))
    {
        const QString program = readerPath();
        if (!QFileInfo(program).isExecutable())
            throw DbError(Text::tr("cannot read %1: the Jet reader %2 is missing beside this program")
                              .arg(file_, QDir::toNativeSeparators(program)));
        process_.setProgram(program);
        process_.setArguments(args + QStringList{file});
        process_.start(QIODevice::ReadOnly);
        if (!process_.waitForStarted(30'000))
            throw DbError(Text::tr("cannot read %1: the Jet reader does not start (%2)").arg(file_, process_.errorString()));
    }
    ~ReaderProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(-1);
        }
    }
    ReaderProcess(const ReaderProcess &) = delete;
    ReaderProcess &operator=(const ReaderProcess &) = delete;

    // The next frame; throws DbError when the reader fails, stops, floods its warnings or goes
    // silent. A Failure frame is thrown as what it says.
    Message next()
    {
        QDeadlineTimer silence(kSilenceMs);
        for (;;) {
            if (auto m = frames_.take()) {
                if (m->kind == Kind::Failure)
                    damaged(m->text);
                return *m;
            }
            if (process_.state() == QProcess::NotRunning && process_.bytesAvailable() == 0) {
                drainWarnings();
                damaged(process_.exitStatus() == QProcess::CrashExit
                            ? Text::tr("the reader ran past its limits of memory or time, or crashed")
                            : Text::tr("the reader ended without an answer"));
            }
            if (silence.hasExpired()) {
                process_.kill();
                damaged(Text::tr("the reader sent nothing for %1 seconds").arg(kSilenceMs / 1000));
            }
            process_.waitForReadyRead(kPollMs);
            frames_.append(process_.readAllStandardOutput());
            drainWarnings();
            if (warningBytes_ > kMaxWarningBytes) {
                process_.kill();
                damaged(Text::tr("libmdb's warnings ran past %1 KiB").arg(kMaxWarningBytes / 1024));
            }
        }
    }

    // The next frame, which must be of kind.
    Message expect(Kind kind)
    {
        Message m = next();
        if (m.kind != kind)
            damaged(Text::tr("the reader sent its answers out of order"));
        return m;
    }

private:
    void drainWarnings()
    {
        const QByteArray text = process_.readAllStandardError();
        warningBytes_ += text.size();
        if (firstWarning_.isEmpty() && !text.trimmed().isEmpty())
            firstWarning_ = QString::fromUtf8(text.trimmed().split('\n').first().left(200));
    }

    [[noreturn]] void damaged(const QString &why)
    {
        QString text = Text::tr("%1 is a damaged file: reading stopped in %2; %3").arg(file_, where_, why);
        if (!firstWarning_.isEmpty())
            text += Text::tr("; the first of libmdb's warnings: \"%1\"").arg(firstWarning_);
        throw DbError(text);
    }

    QString file_;
    QString where_;
    QProcess process_;
    jetstream::FrameReader frames_;
    qsizetype warningBytes_ = 0;
    QString firstWarning_;
};

class JetTable : public TableReader {
public:
    JetTable(const QString &file, const QString &table)
        : process_(file, {QStringLiteral("--table"), table}, Text::tr("the table %1").arg(table))
    {
        const Message m = process_.expect(Kind::Columns);
        columns_ = m.names;
        if (m.count >= 0)
            rows_ = m.count;
    }

    QStringList columns() const override { return columns_; }
    std::optional<qint64> rowCount() const override { return rows_; }

    bool next(QVariantList &values, QString *problem) override
    {
        if (ended_)
            return false;
        const Message m = process_.next();
        if (m.kind == Kind::End) {
            ended_ = true;
            return false;
        }
        if (m.kind != Kind::Row || m.values.size() != columns_.size())
            throw DbError(Text::tr("the Jet reader sent a row that does not fit its table"));
        values = m.values;
        *problem = m.text;
        return true;
    }

private:
    ReaderProcess process_;
    QStringList columns_;
    std::optional<qint64> rows_;
    bool ended_ = false;
};

class JetFile : public Source {
public:
    explicit JetFile(const QString &file) : file_(file)
    {
        ReaderProcess catalogue(file, {QStringLiteral("--catalogue")}, Text::tr("the list of tables"));
        const Message m = catalogue.expect(Kind::Catalogue);
        description_ = m.text;
        tables_ = m.names;
    }

    QString description() const override { return description_; }
    QStringList tables() const override { return tables_; }
    QString describeTable(const QString &table) const override { return Text::tr("the table %1").arg(table); }
    std::unique_ptr<TableReader> open(const QString &table) override { return std::make_unique<JetTable>(file_, table); }

private:
    QString file_;
    QString description_;
    QStringList tables_;
};

}  // namespace

std::unique_ptr<Source> openJetFile(const QString &file) { return std::make_unique<JetFile>(file); }

}  // namespace velmora::import
