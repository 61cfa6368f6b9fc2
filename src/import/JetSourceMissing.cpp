// A build without libmdb (the Windows build: its libraries have no Jet reader) refuses a Jet
// file and says how to bring its data across all the same: as CSV files, which it reads.

#include "ImportSource.h"

#include "DbError.h"

#include <QDir>

namespace velmora::import {

std::unique_ptr<Source> openJetFile(const QString &file)
{
    throw DbError(
        QStringLiteral("这个版本的 velmora-admin 不能直接读取 Access/Jet 数据库文件 %1。请先把其中的表导出为 CSV 文件:"
                       "在 Microsoft Access 中打开该文件,对每个表(渠道结构、成员、物流、成员评价、地区、tblUser)选择"
                       "“外部数据”→“导出”→“文本文件”,选“带分隔符”、逗号分隔、“第一行包含字段名称”,"
                       "在“高级”中把代码页设为 Unicode (UTF-8) 或简体中文 (GB2312),文件名用表名(如 成员.csv),"
                       "全部存进同一个文件夹;然后运行 velmora-admin import 该文件夹 新数据库。"
                       "Linux 版的 velmora-admin 可以直接导入该文件。")
            .arg(QDir::toNativeSeparators(file)));
}

}  // namespace velmora::import
