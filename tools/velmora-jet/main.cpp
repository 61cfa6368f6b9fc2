// velmora-jet: reads an Access/Jet file for velmora-admin import, in a process of its own. libmdb
// trusts the file's structures: a damaged file can send it into endless loops and allocations.
// Here that ends at this process's limits, and the import reports a damaged file.
//
//   velmora-jet --catalogue FILE      what the file is and its tables
//   velmora-jet --table NAME FILE     the columns and rows of one table
//
// The answers are frames on the standard output (JetStream.h); libmdb's warnings go to the
// standard error, which the import reads and caps.

#include "DbError.h"
#include "JetFile.h"
#include "JetStream.h"
#include "ProcessLimits.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

using namespace velmora;
using import::jetstream::Kind;
using import::jetstream::Message;

namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(VelmoraJet)
};

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// A Jet file is at most 2 GB, read a page and a row at a time: reading one takes a fraction of
// this memory and of this time.
constexpr quint64 kAddressSpaceBytes = quint64(512) << 20;
constexpr int kCpuSeconds = 600;
// Output is handed on in pieces of about this size.
constexpr qint64 kFlushBytes = 64 * 1024;

int run(const QStringList &args, QFile &out)
{
    const bool catalogue = args.size() == 2 && args[0] == QLatin1String("--catalogue");
    const bool table = args.size() == 3 && args[0] == QLatin1String("--table");
    if (!catalogue && !table) {
        std::fputs(Text::tr("usage: velmora-jet --catalogue FILE | --table NAME FILE\n").toUtf8().constData(), stderr);
        return kExitUsage;
    }
    const QString file = args.last();
    try {
        std::unique_ptr<import::Source> source = jet::openJetFileHere(file);
        if (catalogue) {
            import::jetstream::write(out, Message{Kind::Catalogue, source->description(), source->tables(), {}, -1});
            return kExitOk;
        }
        std::unique_ptr<import::TableReader> reader = source->open(args[1]);
        import::jetstream::write(out, Message{Kind::Columns, {}, reader->columns(), {}, reader->rowCount().value_or(-1)});
        // A page holds no more rows than a quarter of its bytes: more rows than that come from a
        // damaged file whose pages lead round in a circle.
        const qint64 mostRows = QFileInfo(file).size() / 4 + 1;
        qint64 rows = 0;
        Message row{Kind::Row, {}, {}, {}, -1};
        while (reader->next(row.values, &row.text)) {
            if (++rows > mostRows)
                throw DbError(Text::tr("the table yields more rows than the file can hold"));
            import::jetstream::write(out, row);
            if (out.bytesToWrite() >= kFlushBytes)
                out.flush();
        }
        import::jetstream::write(out, Message{Kind::End, {}, {}, {}, rows});
        return kExitOk;
    } catch (const DbError &e) {
        import::jetstream::write(out, Message{Kind::Failure, e.description(), {}, {}, -1});
        return kExitFailed;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    jet::limitThisProcess(kAddressSpaceBytes, kCpuSeconds);
    QCoreApplication app(argc, argv);
    // The messages go to velmora-admin import, which runs this program with its own environment.
    translations::installToolTranslations(translations::toolLanguage());
#ifdef _WIN32
    // The frames are bytes: a text-mode stream would turn each line feed in them into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return kExitFailed;
    const int code = run(app.arguments().mid(1), out);
    out.flush();
    return code;
}
