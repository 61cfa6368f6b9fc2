<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>BackupPart</name>
    <message>
        <source>文件夹 %1 不存在</source>
        <translation>the folder %1 does not exist</translation>
    </message>
    <message>
        <source>%1 是一个文件夹,不能用备份替换</source>
        <translation>%1 is a folder; a backup cannot replace it</translation>
    </message>
    <message>
        <source>无法在文件夹 %1 中建立文件 (%2)</source>
        <translation>cannot create a file in the folder %1 (%2)</translation>
    </message>
    <message>
        <source>无法让 %1 只能由自己读写</source>
        <translation>cannot make %1 readable and writable by its owner only</translation>
    </message>
    <message>
        <source>无法写入 %1 (%2)</source>
        <translation>cannot write %1 (%2)</translation>
    </message>
</context>
<context>
    <name>ChangeHistory</name>
    <message>
        <source> 第 %1 条记录</source>
        <translation> row %1</translation>
    </message>
    <message>
        <source>第 %1 号变更(%2 %3 %4)</source>
        <translation>change %1 (%2 %3 %4)</translation>
    </message>
    <message>
        <source>没有第 %1 号变更记录,未撤销任何内容。</source>
        <translation>there is no change %1; nothing was undone.</translation>
    </message>
    <message>
        <source>%1是一次导入,不能撤销。</source>
        <translation>%1 is an import and cannot be undone.</translation>
    </message>
    <message>
        <source>%1是 %2 的,你只能撤销自己的变更。未撤销任何内容。</source>
        <translation>%1 is %2&apos;s; you may undo only your own changes. Nothing was undone.</translation>
    </message>
    <message>
        <source>撤销%1要删除这条记录,你没有权限删除。</source>
        <translation>undoing %1 deletes the row, and you have no right to delete.</translation>
    </message>
    <message>
        <source>%1的数据表不在变更记录之列,不能撤销。</source>
        <translation>the table of %1 is not one the change history keeps; it cannot be undone.</translation>
    </message>
    <message>
        <source>%1的旧值或新值无法读取,不能撤销。</source>
        <translation>the old or new values of %1 cannot be read; it cannot be undone.</translation>
    </message>
    <message>
        <source>%1没有记录的 ID,不能撤销。</source>
        <translation>%1 has no row ID; it cannot be undone.</translation>
    </message>
    <message>
        <source>%1已经由%2撤销过了。</source>
        <translation>%1 was undone already by %2.</translation>
    </message>
    <message>
        <source>%1之后,%2又改了这条记录,不能撤销第 %3 号变更。请先撤销第 %4 号变更。</source>
        <translation>after %1, %2 changed the row again, so change %3 cannot be undone. Undo change %4 first.</translation>
    </message>
    <message>
        <source>%1的新值“%2”不合它的列,不能撤销。</source>
        <translation>the new value of %2 in %1 does not fit its column; it cannot be undone.</translation>
    </message>
    <message>
        <source>%1的旧值“%2”不合它的列,不能撤销。</source>
        <translation>the old value of %2 in %1 does not fit its column; it cannot be undone.</translation>
    </message>
    <message>
        <source>%1删除的记录的 ID 已有另一条记录(它在没有变更记录的情况下写入),不能撤销。</source>
        <translation>another row holds the ID of the row that %1 deleted (written without the change history); it cannot be undone.</translation>
    </message>
    <message>
        <source>这条记录已不是%1之后的样子(之后又被改过或删除了),不能撤销。</source>
        <translation>the row is no longer as %1 left it (it was changed or deleted since); it cannot be undone.</translation>
    </message>
    <message>
        <source>删去了新增的记录</source>
        <translation>the added row was deleted</translation>
    </message>
    <message>
        <source>改回了原来的值</source>
        <translation>the old values are back</translation>
    </message>
    <message>
        <source>恢复了删除的记录</source>
        <translation>the deleted row is back</translation>
    </message>
    <message>
        <source>已撤销%1:%2。</source>
        <translation>Undid %1: %2.</translation>
    </message>
</context>
<context>
    <name>CurrentDb</name>
    <message>
        <source>没有找到数据库文件,数据库未打开。</source>
        <translation>the database file was not found; the database is not open.</translation>
    </message>
    <message>
        <source>还没有登录%1。</source>
        <translation>not logged in to %1 yet.</translation>
    </message>
    <message>
        <source>无法打开%1: %2</source>
        <translation>cannot open %1: %2</translation>
    </message>
    <message>
        <source>无法打开%1</source>
        <translation>cannot open %1</translation>
    </message>
    <message>
        <source>数据库连接已关闭(%1),请重新打开后再试。</source>
        <translation>the connection to the database is closed (%1); open it again and retry.</translation>
    </message>
    <message>
        <source>数据库未打开。</source>
        <translation>the database is not open.</translation>
    </message>
    <message>
        <source>第 %1 个参数</source>
        <translation>parameter %1</translation>
    </message>
    <message>
        <source>语句无法执行:%1</source>
        <translation>the statement cannot be run: %1</translation>
    </message>
    <message>
        <source>无法打开%1: 无法在连接上登记用户,变更记录会记错人</source>
        <translation>cannot open %1: the user cannot be registered on the connection, so the change history would name the wrong person</translation>
    </message>
</context>
<context>
    <name>Engine</name>
    <message>
        <source>数据库文件正被其他程序独占使用(已锁定),请稍后再试</source>
        <translation>another program holds the database file for itself (it is locked); try again later</translation>
    </message>
    <message>
        <source>不支持的数据库类型: %1</source>
        <translation>unsupported kind of database: %1</translation>
    </message>
    <message>
        <source>数据库正被其他用户或程序使用(已锁定),等待后仍无法写入,请稍后重试。</source>
        <translation>the database is in use by another user or program (locked) and could not be written after waiting; try again later.</translation>
    </message>
    <message>
        <source>未保存任何内容。</source>
        <translation>nothing was saved.</translation>
    </message>
    <message>
        <source>数据库文件是只读的(没有写入权限),未保存任何内容。</source>
        <translation>the database file is read-only (no right to write it); nothing was saved.</translation>
    </message>
    <message>
        <source>保存失败:%1</source>
        <translation>saving failed: %1</translation>
    </message>
    <message>
        <source>数据库正被其他用户或程序使用(已锁定),等待后仍无法读取,请稍后重试。</source>
        <translation>the database is in use by another user or program (locked) and could not be read after waiting; try again later.</translation>
    </message>
    <message>
        <source>读取数据失败:%1</source>
        <translation>reading the data failed: %1</translation>
    </message>
    <message>
        <source>查询无法执行:%1</source>
        <translation>the query cannot be run: %1</translation>
    </message>
</context>
<context>
    <name>Passwords</name>
    <message>
        <source>无法初始化密码库</source>
        <translation>the password library cannot be initialised</translation>
    </message>
    <message>
        <source>无法计算密码的散列值(内存不足)</source>
        <translation>the password&apos;s hash cannot be computed (out of memory)</translation>
    </message>
</context>
<context>
    <name>PdfHelper</name>
    <message>
        <source>找不到生成 PDF 的程序 %1</source>
        <translation>the program that writes PDF files, %1, is missing</translation>
    </message>
    <message>
        <source>无法启动 %1:%2</source>
        <translation>cannot start %1: %2</translation>
    </message>
    <message>
        <source>生成 PDF 的程序没有结束</source>
        <translation>the program that writes PDF files did not finish</translation>
    </message>
    <message>
        <source>生成 PDF 失败</source>
        <translation>writing the PDF file failed</translation>
    </message>
</context>
<context>
    <name>PostgresBackup</name>
    <message>
        <source>服务器地址中不能写密码,密码只从 libpq 的密码文件读取</source>
        <translation>a server address must not hold a password; the password is read from libpq&apos;s password file only</translation>
    </message>
    <message>
        <source>无法为 pg_dump 准备登录信息</source>
        <translation>cannot prepare the login for pg_dump</translation>
    </message>
    <message>
        <source>无法启动 pg_dump</source>
        <translation>cannot start pg_dump</translation>
    </message>
    <message>
        <source>pg_dump 没有完成备份 (%1)</source>
        <translation>pg_dump did not finish the backup (%1)</translation>
    </message>
    <message>
        <source>备份文件无法读回,备份不完整 (%1)</source>
        <translation>the backup file cannot be read back; the backup is incomplete (%1)</translation>
    </message>
</context>
<context>
    <name>PostgresEngine</name>
    <message>
        <source>服务器要求密码,但密码文件(~/.pgpass 或 PGPASSFILE 指定的文件)中没有用户 %1 在这台服务器上的密码</source>
        <translation>the server asks for a password, but the password file (~/.pgpass, or the file PGPASSFILE names) holds none for the user %1 on this server</translation>
    </message>
    <message>
        <source>(默认用户)</source>
        <translation>(the default user)</translation>
    </message>
    <message>
        <source>密码文件中用户 %1 的密码不对</source>
        <translation>the password file holds a wrong password for the user %1</translation>
    </message>
    <message>
        <source>服务器上没有数据库 %1</source>
        <translation>the server has no database %1</translation>
    </message>
    <message>
        <source>连接不上服务器(地址或端口不对,或服务器没有运行)</source>
        <translation>cannot reach the server (a wrong address or port, or the server is not running)</translation>
    </message>
    <message>
        <source>服务器不允许从这台电脑连接</source>
        <translation>the server does not allow connections from this computer</translation>
    </message>
    <message>
        <source>服务器拒绝了连接</source>
        <translation>the server refused the connection</translation>
    </message>
    <message>
        <source>服务器不接受用户 %1 的密码(密码已改,或登录名已不存在)</source>
        <translation>the server does not accept the password of the user %1 (the password was changed, or the login no longer exists)</translation>
    </message>
    <message>
        <source>服务器拒绝了用户 %1 的连接</source>
        <translation>the server refused the connection of the user %1</translation>
    </message>
    <message>
        <source>服务器地址中不能写密码。密码只从 libpq 的密码文件(~/.pgpass 或 PGPASSFILE 指定的文件)读取,请从地址中删去密码,并把它写入密码文件</source>
        <translation>a server address must not hold a password. The password is read from libpq&apos;s password file only (~/.pgpass, or the file PGPASSFILE names): take it out of the address and put it into the password file</translation>
    </message>
    <message>
        <source>缺少 PostgreSQL 数据库驱动 (QPSQL),请安装 libqt6sql6-psql</source>
        <translation>the PostgreSQL database driver (QPSQL) is missing; install libqt6sql6-psql</translation>
    </message>
    <message>
        <source>无法设置锁等待时间 (%1)</source>
        <translation>cannot set the lock timeout (%1)</translation>
    </message>
    <message>
        <source>服务器上的数据库 %1 不含 Velmora 数据(缺少 Velmora 的数据表)</source>
        <translation>the database %1 on the server holds no Velmora data (Velmora&apos;s tables are missing)</translation>
    </message>
    <message>
        <source>无法读取数据库 %1 的数据表 (%2)</source>
        <translation>cannot read the tables of the database %1 (%2)</translation>
    </message>
    <message>
        <source>服务器上的数据库 %1 不是空的(已有 %2 个数据表或视图),没有改动它</source>
        <translation>the database %1 on the server is not empty (it holds %2 tables or views); it was left as it is</translation>
    </message>
    <message>
        <source>无法读取服务器的版本: </source>
        <translation>cannot read the server&apos;s version: </translation>
    </message>
    <message>
        <source>服务器地址中不能写密码,密码只从 libpq 的密码文件读取</source>
        <translation>a server address must not hold a password; the password is read from libpq&apos;s password file only</translation>
    </message>
    <message>
        <source>“%1”的文本以字符 U+FEFF(字节顺序标记)开头,从数据库服务器读回时会丢掉它,无法原样保存,未保存任何内容。请删去开头的这个字符后重试。</source>
        <translation>the text of &quot;%1&quot; begins with the character U+FEFF (a byte-order mark), which the database server drops when it is read back, so it cannot be stored as it is; nothing was saved. Remove that first character and retry.</translation>
    </message>
    <message>
        <source>“%1”的文本含有空字符(U+0000),数据库服务器不能保存,未保存任何内容。</source>
        <translation>the text of &quot;%1&quot; holds a NUL character (U+0000), which the database server cannot store; nothing was saved.</translation>
    </message>
    <message>
        <source>数据库服务器的磁盘已满,无法再写入。请让服务器的管理员腾出空间后重试。</source>
        <translation>the database server&apos;s disk is full and nothing more can be written; ask the server&apos;s administrator to make room and retry.</translation>
    </message>
    <message>
        <source>文字太长,超出了数据库索引能存的长度。请缩短后重试。</source>
        <translation>the text is too long for the database&apos;s index; shorten it and retry.</translation>
    </message>
    <message>
        <source>数据库服务器拒绝了这项操作:你的登录名没有这个权限。</source>
        <translation>the database server refused the operation: your login has no right to it.</translation>
    </message>
    <message>
        <source>数据库服务器只允许读取(只读事务或备用服务器),无法写入。</source>
        <translation>the database server only allows reading (a read-only transaction or a standby server); nothing can be written.</translation>
    </message>
    <message>
        <source>无法检查数据库 (%1)</source>
        <translation>cannot check the database (%1)</translation>
    </message>
    <message>
        <source>服务器上的数据库 %1 的区域设置是 %2:名称的大小写比较和排序会与数据库文件不同(只有 A–Z 与 a–z 看作相同,按字符排序)。请建立一个区域设置为 C 的数据库(createdb --template=template0 --encoding=UTF8 --locale=C),没有改动这个数据库</source>
        <translation>the database %1 on the server has the locale %2: its names would compare by letter case and sort otherwise than in a database file (where only A–Z and a–z are alike and names sort by characters). Make a database of the locale C (createdb --template=template0 --encoding=UTF8 --locale=C); this database was left as it is</translation>
    </message>
    <message>
        <source>数值超出了数据库能保存或计算的范围(整数最多 9223372036854775807)。</source>
        <translation>the value is beyond what the database can store or compute (whole numbers up to 9223372036854775807).</translation>
    </message>
</context>
<context>
    <name>ReportPainter</name>
    <message>
        <source>无法生成 PDF 文件</source>
        <translation>cannot make the PDF file</translation>
    </message>
    <message>
        <source>无法写入文件 %1:%2</source>
        <translation>cannot write the file %1: %2</translation>
    </message>
</context>
<context>
    <name>Schema</name>
    <message>
        <source>数据库没有打开,无法建立数据表</source>
        <translation>the database is not open; the tables cannot be created</translation>
    </message>
    <message>
        <source>建立数据表失败: %1
%2</source>
        <translation>creating the tables failed: %1
%2</translation>
    </message>
    <message>
        <source>数据库操作失败: %1
%2</source>
        <translation>a database operation failed: %1
%2</translation>
    </message>
    <message>
        <source>数据库缺少数据表 %1,不能升级</source>
        <translation>the database lacks the table %1 and cannot be upgraded</translation>
    </message>
    <message>
        <source>无法比较汇总表与进货记录: %1</source>
        <translation>cannot compare the statistics&apos; table with the purchases: %1</translation>
    </message>
    <message>
        <source>数据库的结构版本是 %1,本程序只认识到版本 %2:它由较新的 Velmora 建立或升级,请用那个版本的 velmora-admin 升级它</source>
        <translation>the database has schema version %1, and this program knows versions up to %2: it was made or upgraded by a newer Velmora; upgrade it with that version&apos;s velmora-admin</translation>
    </message>
</context>
<context>
    <name>ServerAddress</name>
    <message>
        <source>服务器地址无效:%1(格式为 postgresql://用户@服务器:端口/数据库名)</source>
        <translation>invalid server address: %1 (the form is postgresql://USER@HOST:PORT/DBNAME)</translation>
    </message>
    <message>
        <source>不是以 postgresql:// 开头</source>
        <translation>it does not begin with postgresql://</translation>
    </message>
    <message>
        <source>没有服务器名</source>
        <translation>there is no host name</translation>
    </message>
    <message>
        <source>端口不对</source>
        <translation>the port is wrong</translation>
    </message>
    <message>
        <source>没有数据库名</source>
        <translation>there is no database name</translation>
    </message>
    <message>
        <source>数据库名中不能有“/”</source>
        <translation>a database name cannot hold &quot;/&quot;</translation>
    </message>
    <message>
        <source>地址中不能有“#”</source>
        <translation>an address cannot hold &quot;#&quot;</translation>
    </message>
    <message>
        <source>不支持的选项“%1”(可用 sslmode 和 connect_timeout)</source>
        <translation>unsupported option &quot;%1&quot; (sslmode and connect_timeout are allowed)</translation>
    </message>
    <message>
        <source>数据库文件 %1</source>
        <translation>the database file %1</translation>
    </message>
    <message>
        <source>数据库服务器 %1</source>
        <translation>the database server %1</translation>
    </message>
</context>
<context>
    <name>ServerClient</name>
    <message>
        <source>这台电脑上的 PostgreSQL 客户端库不支持加密连接,无法按 sslmode=%1 连接服务器。本版本的 Windows 程序暂不支持加密连接。</source>
        <translation>the PostgreSQL client library on this computer cannot encrypt connections, so the server cannot be reached with sslmode=%1. This version of the Windows program does not support encrypted connections yet.</translation>
    </message>
    <message>
        <source>找不到 PostgreSQL 的备份程序 pg_dump.exe / pg_restore.exe:请安装 PostgreSQL 的命令行工具(安装程序中的 Command Line Tools),或把它们所在的文件夹加入 PATH</source>
        <translation>PostgreSQL&apos;s backup programs pg_dump.exe and pg_restore.exe are missing: install PostgreSQL&apos;s Command Line Tools (a part of its installer), or add their folder to PATH</translation>
    </message>
    <message>
        <source>找不到 PostgreSQL 的备份程序 pg_dump / pg_restore,请安装 postgresql-client</source>
        <translation>PostgreSQL&apos;s backup programs pg_dump and pg_restore are missing; install postgresql-client</translation>
    </message>
</context>
<context>
    <name>ServerLogin</name>
    <message>
        <source>没有到数据库服务器的连接,无法设置密码</source>
        <translation>no connection to the database server; the password cannot be set</translation>
    </message>
    <message>
        <source>无法计算服务器密码 (%1)</source>
        <translation>cannot compute the server password (%1)</translation>
    </message>
</context>
<context>
    <name>ServerRights</name>
    <message>
        <source>无法设置数据库服务器上的权限: %1
%2</source>
        <translation>cannot set the rights on the database server: %1
%2</translation>
    </message>
    <message>
        <source>数据库或模式的名字中不能有“$velmora$”</source>
        <translation>the name of a database or schema cannot hold &quot;$velmora$&quot;</translation>
    </message>
    <message>
        <source>数据库服务器上已有一个名为 %1 的登录名,它不能作为数据库 %2 的用户组。请删去或改名这个登录名后重试。</source>
        <translation>the database server has a login named %1 already, which cannot be the user group of the database %2. Remove or rename that login and retry.</translation>
    </message>
    <message>
        <source>数据库服务器上已有用户组 %1(以前一个同名数据库留下的),成员有 %2;它们会进入新的数据库。请先由服务器管理员删去这些登录名和用户组(DROP ROLE),或给新数据库另起名字。</source>
        <translation>the database server has the user group %1 already (left by an earlier database of the same name), with the members %2, who would become users of the new database. Ask the server&apos;s administrator to remove those logins and the group first (DROP ROLE), or give the new database another name.</translation>
    </message>
    <message>
        <source>数据库所有者的登录名不能建立登录名(缺少 CREATEROLE 权限),无法管理 Velmora 的用户。请由服务器管理员执行 ALTER ROLE 所有者 CREATEROLE(新建时用 createuser --createrole)</source>
        <translation>the database owner&apos;s login may not create logins (it lacks the right CREATEROLE), so Velmora&apos;s users cannot be managed. Ask the server&apos;s administrator to run ALTER ROLE &lt;owner&gt; CREATEROLE (createuser --createrole when creating it)</translation>
    </message>
    <message>
        <source>无法读取登录名的级别: %1</source>
        <translation>cannot read the level of the logins: %1</translation>
    </message>
</context>
<context>
    <name>SpreadsheetWriter</name>
    <message>
        <source>无法建立工作簿</source>
        <translation>cannot create the workbook</translation>
    </message>
    <message>
        <source>无法添加工作表</source>
        <translation>cannot add the worksheet</translation>
    </message>
    <message>
        <source>无法写入电子表格文件 %1:%2</source>
        <translation>cannot write the spreadsheet file %1: %2</translation>
    </message>
    <message>
        <source>列数超过工作表的上限</source>
        <translation>more columns than a worksheet holds</translation>
    </message>
    <message>
        <source>行的顺序与记录数不符</source>
        <translation>the order of the rows does not match the number of records</translation>
    </message>
</context>
<context>
    <name>SqliteBackup</name>
    <message>
        <source>磁盘空间不足</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>没有写入 %1 的权限</source>
        <translation>no right to write %1</translation>
    </message>
    <message>
        <source>无法打开或建立文件 %1</source>
        <translation>cannot open or create the file %1</translation>
    </message>
    <message>
        <source>数据库正被其他程序占用,请稍后再试</source>
        <translation>another program is using the database; try again later</translation>
    </message>
    <message>
        <source>%1 不是数据库文件</source>
        <translation>%1 is not a database file</translation>
    </message>
    <message>
        <source>数据库文件 %1 已损坏</source>
        <translation>the database file %1 is damaged</translation>
    </message>
    <message>
        <source>读写文件 %1 时出错</source>
        <translation>an error reading or writing the file %1</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>复制数据库时出错</source>
        <translation>an error copying the database</translation>
    </message>
    <message>
        <source>数据库 %1 中有另一个程序没有完成的修改(该程序可能中途退出),须先由能写入该文件的用户打开一次数据库才能恢复;本次没有备份 (%2)</source>
        <translation>the database %1 holds changes that another program left unfinished (it may have ended halfway); a user who may write the file must open the database once to recover them; no backup was taken (%2)</translation>
    </message>
    <message>
        <source>数据库 %1 已损坏,备份的副本没有通过完整性检查,没有备份 (%2)。请用管理工具修复:velmora-admin repair %3</source>
        <translation>the database %1 is damaged: the copy did not pass the integrity check, so no backup was taken (%2). Repair it with the administration tool: velmora-admin repair %3</translation>
    </message>
    <message>
        <source>找不到数据库文件 %1</source>
        <translation>the database file %1 was not found</translation>
    </message>
    <message>
        <source>备份文件不能是数据库文件本身</source>
        <translation>the backup cannot be the database file itself</translation>
    </message>
</context>
<context>
    <name>SqliteEngine</name>
    <message>
        <source>没有找到数据库文件</source>
        <translation>the database file was not found</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>the file does not exist</translation>
    </message>
    <message>
        <source>这是一个文件夹,不是数据库文件</source>
        <translation>this is a folder, not a database file</translation>
    </message>
    <message>
        <source>没有读取该文件的权限</source>
        <translation>no right to read the file</translation>
    </message>
    <message>
        <source>文件是空的,不含 Velmora 数据</source>
        <translation>the file is empty; it holds no Velmora data</translation>
    </message>
    <message>
        <source>这是旧的 Access (Jet) 格式数据库,本程序只能打开 SQLite 数据库,请先转换</source>
        <translation>this is a database of the old Access (Jet) format; only SQLite databases can be opened: convert it first</translation>
    </message>
    <message>
        <source>这不是 SQLite 数据库文件(文件已损坏或格式不对)</source>
        <translation>this is not an SQLite database file (the file is damaged or of another format)</translation>
    </message>
    <message>
        <source>文件已损坏或不是数据库 (%1)</source>
        <translation>the file is damaged or no database (%1)</translation>
    </message>
    <message>
        <source>该文件是 SQLite 数据库,但不含 Velmora 数据(缺少 Velmora 的数据表)</source>
        <translation>the file is an SQLite database but holds no Velmora data (Velmora&apos;s tables are missing)</translation>
    </message>
    <message>
        <source>无法在连接上注册 year() 和 month()</source>
        <translation>cannot register year() and month() on the connection</translation>
    </message>
    <message>
        <source>无法设置日志模式 (%1)</source>
        <translation>cannot set the journal mode (%1)</translation>
    </message>
    <message>
        <source>无法设置写入方式 (%1)</source>
        <translation>cannot set the synchronous mode (%1)</translation>
    </message>
    <message>
        <source>无法设置缓存大小 (%1)</source>
        <translation>cannot set the cache size (%1)</translation>
    </message>
    <message>
        <source>磁盘已满,数据库文件无法再写入。请在数据库所在的磁盘上腾出空间后重试。</source>
        <translation>the disk is full and the database file cannot be written; make room on the database&apos;s disk and retry.</translation>
    </message>
    <message>
        <source>数据库文件所在的文件夹不能写入:保存时要在数据库旁边建立一个临时的日志文件。请让管理员给这个文件夹写入权限,或把数据库放到可以写入的文件夹。</source>
        <translation>the database file&apos;s folder cannot be written: a save makes a temporary journal file beside the database. Ask the administrator for the right to write that folder, or put the database in a folder that can be written.</translation>
    </message>
    <message>
        <source>查找的文字太长(超过 50000 字节),数据库无法按它查找。请缩短查找的文字后重试。</source>
        <translation>the text searched for is too long (over 50000 bytes) for the database to search by; shorten it and retry.</translation>
    </message>
    <message>
        <source>无法检查数据库 (%1)</source>
        <translation>cannot check the database (%1)</translation>
    </message>
    <message>
        <source>数量的合计超出了数据库能保存的范围(-9223372036854775808 至 9223372036854775807)。</source>
        <translation>the sum of the quantities is beyond what the database can store (-9223372036854775808 to 9223372036854775807).</translation>
    </message>
    <message>
        <source>这个连接没有登记用户,撤销无法记入变更记录。</source>
        <translation>no user is registered on this connection; the undo cannot be recorded in the change history.</translation>
    </message>
</context>
<context>
    <name>UserAccounts</name>
    <message>
        <source>服务器密码的格式不对,未做任何修改</source>
        <translation>the server password has the wrong form; nothing was changed</translation>
    </message>
    <message>
        <source>服务器上的数据库还没有用户函数,请先运行 velmora-admin upgrade</source>
        <translation>the database on the server has no user functions yet: run velmora-admin upgrade first</translation>
    </message>
</context>
<context>
    <name>WriteTransaction</name>
    <message>
        <source>与数据库服务器的连接在提交时中断,无法确认这次修改是否已经保存。请重新连接后刷新查看,已经保存的不要再保存一次,以免重复。(%1)</source>
        <translation>the connection to the database server broke during the commit: whether this change was saved cannot be told. Reconnect and look again before saving it once more, so that it is not stored twice. (%1)</translation>
    </message>
</context>
</TS>
