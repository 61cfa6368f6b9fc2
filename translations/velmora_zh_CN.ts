<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AdminCommands</name>
    <message>
        <source>%1 is missing</source>
        <translation>缺少 %1</translation>
    </message>
    <message>
        <source>%1 must be a whole number from %2 to %3</source>
        <translation>%1 必须是 %2 到 %3 之间的整数</translation>
    </message>
    <message>
        <source>&quot;%1&quot;</source>
        <comment>a user&apos;s name</comment>
        <translation>“%1”</translation>
    </message>
    <message>
        <source>the user name must not be empty</source>
        <translation>用户名不能为空</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be a server login name (at most 63 bytes, not beginning with pg_); nothing was changed</source>
        <translation>“%1”不能作为数据库服务器的登录名(最长 63 个字节,不能以 pg_ 开头),没有修改</translation>
    </message>
    <message>
        <source>on a server the level is 1 or 2</source>
        <translation>数据库服务器上的级别是 1 或 2</translation>
    </message>
    <message>
        <source>--level must be a whole number from 0 to 2000000000</source>
        <translation>--level 必须是 0 到 2000000000 之间的整数</translation>
    </message>
    <message>
        <source>the password is empty; nothing was changed</source>
        <translation>密码是空的,没有修改</translation>
    </message>
    <message>
        <source>the password holds a NUL character; nothing was changed</source>
        <translation>密码中有空字符(U+0000),没有修改</translation>
    </message>
    <message>
        <source>a user or server login named %1 exists already (user names ignore letter case; a server login may belong to another database); nothing was added</source>
        <translation>已经有名为%1的用户或服务器登录名(用户名不区分大小写;服务器上的登录名可能属于别的数据库),没有添加</translation>
    </message>
    <message>
        <source>a user named %1 exists already (user names ignore letter case); nothing was added</source>
        <translation>已经有名为%1的用户(用户名不区分大小写),没有添加</translation>
    </message>
    <message>
        <source>there is no user named %1</source>
        <translation>没有名为“%1”的用户</translation>
    </message>
    <message>
        <source>%1 users match %2 when letter case is ignored: %3. The login refuses such a name; nothing was changed</source>
        <translation>不区分大小写时有 %1 个用户名为“%2”:%3。登录时不接受这样的用户名,没有修改</translation>
    </message>
    <message>
        <source>the server login &quot;%1&quot; is no user of this database (the owner, a login with rights of its own, or one of another database); nothing was changed</source>
        <translation>服务器上的登录名“%1”不是这个数据库的用户(它是数据库所有者、有其他权限的登录名或别的数据库的用户),没有修改</translation>
    </message>
    <message>
        <source>the user &quot;%1&quot; has no server login yet; velmora-admin upgrade gives it one</source>
        <translation>用户“%1”在数据库服务器上还没有登录名;运行 velmora-admin upgrade 后才有</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the last user of level 1, who manages the users; nothing was changed</source>
        <translation>“%1”是最后一个一级用户(一级用户管理所有用户),没有修改</translation>
    </message>
    <message>
        <source>the current password is wrong; nothing was changed</source>
        <translation>原来的密码不对,没有修改</translation>
    </message>
    <message>
        <source>the user &quot;%1&quot; was changed or removed meanwhile; nothing was changed</source>
        <translation>用户“%1”刚被别人修改或删除,没有修改</translation>
    </message>
    <message>
        <source>the owner login may not create or change server logins: the server&apos;s superuser gives it that right with ALTER ROLE &lt;owner&gt; CREATEROLE (createuser --createrole when creating it)</source>
        <translation>数据库所有者的登录名不能建立或修改服务器上的登录名:请服务器的超级用户用 ALTER ROLE &lt;所有者&gt; CREATEROLE 给它这个权限(新建时用 createuser --createrole)</translation>
    </message>
    <message>
        <source>the server database has no user functions yet: run velmora-admin upgrade on it first</source>
        <translation>服务器上的数据库还没有用户管理的函数:请先对它运行 velmora-admin upgrade</translation>
    </message>
    <message>
        <source>this login may not manage users (the owner login and the users of level 1 may)</source>
        <translation>这个登录名没有权限管理用户(数据库所有者的登录名和一级用户才有)</translation>
    </message>
    <message>
        <source>. Give the first user another name with --admin NAME</source>
        <translation>。请用 --admin 用户名 给第一个用户另起一个名字</translation>
    </message>
    <message>
        <source>Created %1.
</source>
        <translation>已建立 %1。
</translation>
    </message>
    <message>
        <source>init --server ADDRESS takes no PATH</source>
        <translation>用 init --server 地址 时不要再给出文件</translation>
    </message>
    <message>
        <source>init takes one PATH</source>
        <translation>init 要给出一个文件</translation>
    </message>
    <message>
        <source>--admin goes with --server</source>
        <translation>--admin 只能与 --server 一起使用</translation>
    </message>
    <message>
        <source>--admin needs a name</source>
        <translation>--admin 要给出一个用户名</translation>
    </message>
    <message>
        <source>generate takes one PATH</source>
        <translation>generate 要给出一个文件</translation>
    </message>
    <message>
        <source>user add takes NAME --level N DB</source>
        <translation>user add 的参数是 用户名 --level 级别 数据库</translation>
    </message>
    <message>
        <source>Added %1 with level %2%3.
</source>
        <translation>已添加用户 %1,级别 %2%3。
</translation>
    </message>
    <message>
        <source> (a server login of that name)</source>
        <translation>(数据库服务器上同名的登录名)</translation>
    </message>
    <message>
        <source>user passwd takes NAME DB</source>
        <translation>user passwd 的参数是 用户名 数据库</translation>
    </message>
    <message>
        <source>Changed the password of &quot;%1&quot;.
</source>
        <translation>已修改“%1”的密码。
</translation>
    </message>
    <message>
        <source>user level takes NAME --level N DB</source>
        <translation>user level 的参数是 用户名 --level 级别 数据库</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has level %2 now.
</source>
        <translation>“%1”现在是级别 %2。
</translation>
    </message>
    <message>
        <source>user list takes DB</source>
        <translation>user list 的参数是 数据库</translation>
    </message>
    <message>
        <source>user</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>level</source>
        <translation>级别</translation>
    </message>
    <message>
        <source>server login</source>
        <translation>服务器登录名</translation>
    </message>
    <message>
        <source>password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>hashed</source>
        <translation>已设密码</translation>
    </message>
    <message>
        <source>plain text (run user rehash)</source>
        <translation>明文密码(请运行 user rehash)</translation>
    </message>
    <message>
        <source>none (cannot log in)</source>
        <translation>没有密码(不能登录)</translation>
    </message>
    <message>
        <source>may log in</source>
        <translation>可以登录</translation>
    </message>
    <message>
        <source>locked (may not log in)</source>
        <translation>已停用(不能登录)</translation>
    </message>
    <message>
        <source>none (run velmora-admin upgrade)</source>
        <translation>没有(请运行 velmora-admin upgrade)</translation>
    </message>
    <message>
        <source>a login of that name is no user of this database</source>
        <translation>同名的登录名不是这个数据库的用户</translation>
    </message>
    <message>
        <source>user rehash takes DB</source>
        <translation>user rehash 的参数是 数据库</translation>
    </message>
    <message>
        <source>No password is stored as plain text.
</source>
        <translation>没有以明文保存的密码。
</translation>
    </message>
    <message>
        <source>Replaced the plain-text passwords of %1 user(s) by hashes; their passwords were readable in the file, so ask them to choose new ones:
</source>
        <translation>已把 %1 个用户的明文密码换成散列值;这些密码曾经能从文件中读出,请让下列用户重新设置密码:
</translation>
    </message>
    <message>
        <source>user needs add, passwd, level, list or rehash</source>
        <translation>user 后面要跟 add、passwd、level、list 或 rehash</translation>
    </message>
    <message>
        <source>unknown user command %1</source>
        <translation>未知的 user 命令 %1</translation>
    </message>
    <message>
        <source>unknown command %1</source>
        <translation>未知的命令 %1</translation>
    </message>
    <message>
        <source>on a server the passwords are the server logins&apos;; velmora-admin upgrade gives every user a login of its own and removes the passwords stored in tblUser; nothing was changed</source>
        <translation>在数据库服务器上,密码由服务器的登录名保管;velmora-admin upgrade 会给每个用户建立自己的登录名,并删去 tblUser 中保存的密码;没有修改</translation>
    </message>
    <message>
        <source>  velmora-admin --version
  velmora-admin init [--demo] PATH
  velmora-admin init [--demo] [--admin NAME] --server postgresql://OWNER@HOST:PORT/DBNAME
      Creates a new database at PATH with the user admin (level 1) and prints admin&apos;s
      generated password once. --demo adds a small demo channel. An existing file is
      never overwritten; the file is readable by its owner only. With --server the schema
      goes into that database on a PostgreSQL server, which must exist and be empty, with
      the rights of the user logins; the first user (admin, or NAME) is a server login of
      its own. OWNER is the database&apos;s owner login, which must be allowed to create roles
      (CREATEROLE); its password comes from libpq&apos;s password file (~/.pgpass or
      PGPASSFILE), never from the address.
  Every other command takes such an address where it takes a PATH or DB.
  velmora-admin generate --members N --purchases M --years Y [--seed S] [--dormant P] [--history] PATH
      Creates a new database like init, filled with a generated channel of that size;
      P percent of the members order rarely (they make the elimination list). The change
      history gets one change per table (&quot;生成 N 行&quot;), or with --history one per row.
  velmora-admin user add NAME --level N DB
  velmora-admin user passwd NAME DB
      The password is read from the terminal without echo (twice), or as one line of
      standard input when that is not a terminal. On a server the user is a server login
      of the same name, its password kept by the server, and the level 1 or 2.
  velmora-admin user level NAME --level N DB
  velmora-admin user list DB
  velmora-admin user rehash DB
      Replaces every password still stored as plain text by its hash and lists the users
      concerned.
</source>
        <translation>  velmora-admin --version
  velmora-admin init [--demo] 文件
  velmora-admin init [--demo] [--admin 用户名] --server postgresql://所有者@服务器:端口/数据库名
      在“文件”处建立一个新的数据库,其中有用户 admin(级别 1),并显示一次为 admin
      生成的密码。--demo 再加上一个小的演示渠道。已有的文件决不覆盖;新文件只有它的
      所有者能读写。用 --server 时,数据表建在 PostgreSQL 服务器上的这个数据库中(它必须
      已经存在并且是空的),并设好各用户登录名的权限;第一个用户(admin 或“用户名”)是
      服务器上一个单独的登录名。“所有者”是这个数据库的所有者的登录名,它必须有建立角色的
      权限(CREATEROLE);它的密码从 libpq 的密码文件(~/.pgpass 或 PGPASSFILE)读取,
      决不写在地址中。
  其他命令在要“文件”或“数据库”的地方都可以写这样的地址。
  velmora-admin generate --members 成员数 --purchases 进货数 --years 年数 [--seed 种子]
                         [--dormant 百分比] [--history] 文件
      像 init 一样建立一个新的数据库,并填入按这个规模生成的渠道;其中“百分比”的成员很少
      进货(他们会出现在淘汰名单上)。变更记录中每个数据表记一条变更(“生成 N 行”),
      用 --history 时每一行记一条。
  velmora-admin user add 用户名 --level 级别 数据库
  velmora-admin user passwd 用户名 数据库
      密码从终端读取,不显示(输入两次);标准输入不是终端时,读取标准输入的一行。在数据库
      服务器上,用户是服务器上同名的登录名,密码由服务器保管,级别是 1 或 2。
  velmora-admin user level 用户名 --level 级别 数据库
  velmora-admin user list 数据库
  velmora-admin user rehash 数据库
      把仍以明文保存的密码都换成散列值,并列出涉及的用户。
</translation>
    </message>
</context>
<context>
    <name>AdminDb</name>
    <message>
        <source>cannot create %1: %2</source>
        <translation>无法建立 %1: %2</translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation>无法打开 %1: %2</translation>
    </message>
    <message>
        <source>cannot record the tool&apos;s changes in the change history</source>
        <translation>无法在变更记录中记下本工具的修改</translation>
    </message>
</context>
<context>
    <name>AdminOutput</name>
    <message>
        <source>, </source>
        <comment>between the items of a list</comment>
        <translation>、</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 后面要有一个值</translation>
    </message>
    <message>
        <source>%1 is given twice</source>
        <translation>%1 给了两次</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>未知的选项 %1</translation>
    </message>
    <message>
        <source>Usage:
</source>
        <translation>用法:
</translation>
    </message>
</context>
<context>
    <name>ChannelGenerator</name>
    <message>
        <source>the sizes must be positive</source>
        <translation>规模必须是正数</translation>
    </message>
</context>
<context>
    <name>CheckCommand</name>
    <message>
        <source>  ... and %1 more
</source>
        <translation>  ……还有 %1 条
</translation>
    </message>
    <message>
        <source>%1 has no table %2 (or not all of its triggers): it was made by an earlier version; run velmora-admin upgrade on it.
</source>
        <translation>%1 没有数据表 %2(或缺少它的部分触发器):它是以前的版本建立的,请对它运行 velmora-admin upgrade。
</translation>
    </message>
    <message>
        <source>%1: the %2 rows of %3 agree with the purchases.
</source>
        <translation>%1: %3 中的 %2 行都与进货记录相符。
</translation>
    </message>
    <message>
        <source>%1: %2 member-year(s) of %3 differ from the purchases:
</source>
        <translation>%1: %3 中有 %2 个成员年度与进货记录不符:
</translation>
    </message>
    <message>
        <source>  %1 %2: table %3, purchases %4
</source>
        <translation>  %1 %2 年: 汇总表 %3,进货记录 %4
</translation>
    </message>
    <message>
        <source>Damaged rows of the purchases make the statistics differ too: repair the database first (velmora-admin repair), never fill the statistics again from damaged rows.
</source>
        <translation>进货记录中损坏的行也会使统计不符:请先修复数据库(velmora-admin repair),不要用损坏的行重新填写统计。
</translation>
    </message>
    <message>
        <source>The statistics read this table: run velmora-admin upgrade on the database to fill it again.
</source>
        <translation>统计读取的正是这个汇总表:请对数据库运行 velmora-admin upgrade,重新填写它。
</translation>
    </message>
    <message>
        <source>%1: the statistics could not be compared with the purchases: %2
</source>
        <translation>%1: 无法把统计与进货记录比较: %2
</translation>
    </message>
    <message>
        <source>%1: integrity not checked: %2.
</source>
        <translation>%1: 没有检查完整性: %2。
</translation>
    </message>
    <message>
        <source>  A superuser allows the check with: %1
</source>
        <translation>  超级用户用这条语句就能允许检查: %1
</translation>
    </message>
    <message>
        <source>%1: integrity ok (pages and indexes).
</source>
        <translation>%1: 完整性正常(页和索引)。
</translation>
    </message>
    <message>
        <source>%1: the database is damaged; the check found:
</source>
        <translation>%1: 数据库已损坏,检查发现:
</translation>
    </message>
    <message>
        <source>An index that disagrees with its table can also mean that the table&apos;s rows are damaged. velmora-admin repair %1 builds the indexes again from the rows as they are, keeps a copy of the database as it was and checks everything again.
</source>
        <translation>索引与它的数据表不符,也可能是数据表的行已经损坏。velmora-admin repair %1 会按现有的行重建索引,保留一份数据库原样的副本,然后重新全部检查。
</translation>
    </message>
    <message>
        <source>Damaged indexes are built again by: velmora-admin repair %1
</source>
        <translation>损坏的索引可以这样重建: velmora-admin repair %1
</translation>
    </message>
    <message>
        <source>check takes one DB</source>
        <translation>check 的参数是一个数据库</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>无法读取 %1: %2</translation>
    </message>
    <message>
        <source>compare takes DB and OTHER</source>
        <translation>compare 的参数是 数据库 另一个数据库</translation>
    </message>
    <message>
        <source>  %1: only in %2</source>
        <translation>  %1: 只在 %2 中</translation>
    </message>
    <message>
        <source>%1 %2 against %3</source>
        <translation>%1 是 %2,另一个是 %3</translation>
    </message>
    <message>
        <source>; </source>
        <translation>;</translation>
    </message>
    <message>
        <source>%1: %2 row(s) differ, %3 only in the first database, %4 only in the second:
</source>
        <translation>%1: %2 行不同,%3 行只在第一个数据库中,%4 行只在第二个数据库中:
</translation>
    </message>
    <message>
        <source>The two databases hold the same rows.
</source>
        <translation>两个数据库的行完全相同。
</translation>
    </message>
    <message>
        <source>  velmora-admin check DB
      Checks the database&apos;s pages and indexes (SQLite&apos;s integrity check; on a server the
      amcheck extension&apos;s, where it is installed and the login may run it) and its schema
      version, then compares the table of each member&apos;s purchases of each year with a full
      scan of the purchases. Exit status 1 when anything is wrong or the database needs an
      upgrade, 3 when nothing is but a part could not be checked (what allows it is said).
  velmora-admin compare DB OTHER
      Lists the rows of the channel tables and users that differ between two databases, or
      that only one of them holds (a repaired database against its last backup, say).
</source>
        <translation>  velmora-admin check 数据库
      检查数据库的页和索引(SQLite 的完整性检查;在数据库服务器上是 amcheck 扩展的检查,
      前提是服务器装有这个扩展并且登录名可以运行它)以及数据库的结构版本,然后把每个成员
      每年进货的汇总表与全部进货记录逐一比较。发现问题或数据库需要升级时退出状态为 1;没有
      发现问题、但有一部分无法检查时为 3(并说明怎样才能检查)。
  velmora-admin compare 数据库 另一个数据库
      列出两个数据库的渠道数据表和用户表中不同的行,以及只有其中一个数据库才有的行(比如
      修复后的数据库与它最近的备份)。
</translation>
    </message>
    <message>
        <source>%1 has schema version %2; this version of Velmora makes version %3: run velmora-admin upgrade on it.
</source>
        <translation>%1 的结构版本是 %2,这个版本的 Velmora 建立的是版本 %3:请对它运行 velmora-admin upgrade。
</translation>
    </message>
    <message>
        <source>Note: %1 is a server database in the locale %2: its names compare without regard to letter case in every alphabet and sort by that locale, where a database file folds A to Z alone and sorts by characters. To compare as a file does, restore a backup into a database made with createdb --template=template0 --encoding=UTF8 --locale=C.
</source>
        <translation>注意: %1 是区域设置为 %2 的服务器数据库: 它的名称在所有字母表中都不区分大小写,并按这个区域设置排序,而数据库文件只把 A–Z 与 a–z 看作相同,并按字符排序。要像数据库文件一样比较,请把备份恢复到用 createdb --template=template0 --encoding=UTF8 --locale=C 建立的数据库中。
</translation>
    </message>
    <message>
        <source>%1 has schema version %2, newer than this version of Velmora knows (%3): it was made or upgraded by a newer one; checked as far as this one knows it.
</source>
        <translation>%1 的结构版本是 %2,比这个版本的 Velmora 认识的版本(%3)新: 它由较新的版本建立或升级;只检查了这个版本认识的部分。
</translation>
    </message>
    <message>
        <source>%1: the schema version could not be read: %2
</source>
        <translation>%1: 无法读取结构版本: %2
</translation>
    </message>
    <message>
        <source>%1 holds amounts of more than four decimal places (or of 10^11 or more), which the statistics count to the ten-thousandth:
</source>
        <translation>%1 中有小数超过四位(或达到 10^11 以上)的金额,而统计按万分之一计算:
</translation>
    </message>
    <message>
        <source>Correct them in the record window; it takes four decimal places.
</source>
        <translation>请在数据录入窗口中改正它们;那里最多可以输入四位小数。
</translation>
    </message>
    <message>
        <source>%1: the amounts could not be read: %2
</source>
        <translation>%1: 无法读取金额: %2
</translation>
    </message>
</context>
<context>
    <name>CsvSource</name>
    <message>
        <source>%1 %2, but line %3 holds bytes that are not UTF-8; correct that line, or save the file again as UTF-8 or GBK</source>
        <translation>%1 %2,但第 %3 行含有不是 UTF-8 的字节;请改正这一行,或把文件重新存为 UTF-8 或 GBK</translation>
    </message>
    <message>
        <source>%1 begins with a UTF-8 byte-order mark, but --encoding gbk was given; save it again as GBK without the mark, or leave the option out</source>
        <translation>%1 以 UTF-8 字节顺序标记开头,但给出了 --encoding gbk;请把它重新存为不带这个标记的 GBK,或者去掉这个选项</translation>
    </message>
    <message>
        <source>begins with a UTF-8 byte-order mark</source>
        <translation>以 UTF-8 字节顺序标记开头</translation>
    </message>
    <message>
        <source>UTF-8 with a byte-order mark</source>
        <translation>UTF-8(带字节顺序标记)</translation>
    </message>
    <message>
        <source>%1 was to be read as GBK (--encoding gbk), but line %2 holds bytes that are not GBK</source>
        <translation>%1 要按 GBK 读取(--encoding gbk),但第 %2 行含有不是 GBK 的字节</translation>
    </message>
    <message>
        <source>was to be read as UTF-8 (--encoding utf-8)</source>
        <translation>要按 UTF-8 读取(--encoding utf-8)</translation>
    </message>
    <message>
        <source>is UTF-8 text</source>
        <translation>是 UTF-8 文本</translation>
    </message>
    <message>
        <source>%1 is neither UTF-8 nor GBK text: line %2 holds bytes that are not UTF-8, line %3 bytes that are not GBK</source>
        <translation>%1 既不是 UTF-8 也不是 GBK 文本: 第 %2 行含有不是 UTF-8 的字节,第 %3 行含有不是 GBK 的字节</translation>
    </message>
    <message>
        <source>%1 has no heading line</source>
        <translation>%1 没有标题行</translation>
    </message>
    <message>
        <source>%1: the heading line %2</source>
        <translation>%1: 标题行%2</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>has %1 fields where the heading has %2</source>
        <translation>有 %1 个字段,标题行却有 %2 个</translation>
    </message>
    <message>
        <source>%1: the quoted field that begins on line %2 goes on for more than %3 characters without its closing quote; a quote is missing there or after it</source>
        <translation>%1: 从第 %2 行开始的带引号的字段超过 %3 个字符还没有结束引号;那里或那之后缺少一个引号</translation>
    </message>
    <message>
        <source>%1: the quoted field that begins on line %2 is never closed (it runs to the end of the file)</source>
        <translation>%1: 从第 %2 行开始的带引号的字段一直没有结束(直到文件末尾)</translation>
    </message>
    <message>
        <source>has text after the closing quote of field %1</source>
        <translation>在第 %1 个字段的结束引号之后还有文字</translation>
    </message>
    <message>
        <source>%1 and %2 are two files for one table %3; remove or rename one of them</source>
        <translation>%1 和 %2 是同一个数据表 %3 的两个文件,请删去其中一个或给它改名</translation>
    </message>
    <message>
        <source>%1 holds no .csv file</source>
        <translation>%1 中没有 .csv 文件</translation>
    </message>
    <message>
        <source>CSV folder %1</source>
        <translation>CSV 文件夹 %1</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1: %2</translation>
    </message>
</context>
<context>
    <name>ExportCommand</name>
    <message>
        <source>  velmora-admin export purchases [PATH.xlsx] [--pdf OUT.pdf] [--from DATE --to DATE]
                                 [--structure NAME | --region NAME] DB
      Writes the purchase log to a new spreadsheet PATH.xlsx (never overwritten): every column,
      or with --structure or --region the five columns of that view and only the purchases of
      that structure or region. --from and --to (YYYY-MM-DD, given together) keep the purchases
      from the first day 00:00:00 to the last day 23:59:00. --pdf writes the same rows to a new
      file OUT.pdf as the purchase log windows print them, with the count and the sums of
      总利润 and 采购数量; give PATH.xlsx, --pdf or both.
</source>
        <translation>  velmora-admin export purchases [表格.xlsx] [--pdf 输出.pdf] [--from 日期 --to 日期]
                                 [--structure 名称 | --region 名称] 数据库
      把进货记录写入新的电子表格“表格.xlsx”(决不覆盖已有的文件):全部列;用 --structure
      或 --region 时是相应查询窗口的五列,并且只有这个渠道结构或地区的进货。--from 和
      --to(YYYY-MM-DD,要同时给出)只取从第一天 00:00:00 到最后一天 23:59:00 的进货。
      --pdf 把同样的行写入新的文件“输出.pdf”,与进货记录窗口打印的一样,带有笔数以及
      总利润和采购数量的合计;“表格.xlsx”和 --pdf 至少要给出一个。
</translation>
    </message>
    <message>
        <source>Wrote %1 purchase(s) to %2.
</source>
        <translation>已把 %1 笔进货写入 %2。
</translation>
    </message>
    <message>
        <source>--pdf needs a file name</source>
        <translation>--pdf 后面要有文件名</translation>
    </message>
    <message>
        <source>export takes purchases PATH.xlsx DB, or purchases --pdf OUT.pdf DB</source>
        <translation>export 的参数是 purchases 表格.xlsx 数据库,或 purchases --pdf 输出.pdf 数据库</translation>
    </message>
    <message>
        <source>give --structure or --region, not both</source>
        <translation>--structure 和 --region 只能给出一个</translation>
    </message>
    <message>
        <source>--from and --to go together</source>
        <translation>--from 和 --to 要同时给出</translation>
    </message>
    <message>
        <source>--from must be a date such as 2010-03-01</source>
        <translation>--from 必须是日期,例如 2010-03-01</translation>
    </message>
    <message>
        <source>--to must be a date such as 2010-03-31</source>
        <translation>--to 必须是日期,例如 2010-03-31</translation>
    </message>
</context>
<context>
    <name>HistoryCommand</name>
    <message>
        <source>  velmora-admin history [--table T] [--user U] [--action A] [--from D] [--to D] [--csv] DB
      Lists the changes of the channel tables that the options choose (A: 新增, 修改, 删除
      or 导入; D: YYYY-MM-DD, both days included), the newest first, tab-separated, or
      with --csv as CSV (UTF-8).
  velmora-admin history prune --before D DB
      Deletes the changes made before day D.
  velmora-admin undo CHANGE-ID DB
      Undoes a change when its row is still as the change left it (a delete brings the
      row back, an edit puts the old values back, an add deletes the row).
</source>
        <translation>  velmora-admin history [--table 数据表] [--user 用户] [--action 操作] [--from 日期] [--to 日期]
                        [--csv] 数据库
      列出按这些选项选出的渠道数据表的变更(“操作”是 新增、修改、删除 或 导入;“日期”写成
      YYYY-MM-DD,包括这两天),最新的在前,各列以制表符分隔;用 --csv 时输出 CSV(UTF-8)。
  velmora-admin history prune --before 日期 数据库
      删去“日期”那一天之前的变更。
  velmora-admin undo 变更编号 数据库
      撤销一次变更,前提是它的记录还是这次变更之后的样子(删除的记录恢复,修改的改回原来的
      值,新增的记录删去)。
</translation>
    </message>
    <message>
        <source>the database has no change history yet; velmora-admin upgrade adds it</source>
        <translation>数据库还没有变更记录;velmora-admin upgrade 会加上它</translation>
    </message>
    <message>
        <source>%1 takes a day as YYYY-MM-DD, not %2</source>
        <translation>%1 的值是 YYYY-MM-DD 格式的日期,不是 %2</translation>
    </message>
    <message>
        <source>history prune takes --before D DB</source>
        <translation>history prune 的参数是 --before 日期 数据库</translation>
    </message>
    <message>
        <source>Deleted %1 change(s) made before %2.
</source>
        <translation>已删去 %2 之前的 %1 条变更。
</translation>
    </message>
    <message>
        <source>--action is 新增, 修改, 删除 or 导入, not %1</source>
        <translation>--action 的值是 新增、修改、删除 或 导入,不是 %1</translation>
    </message>
    <message>
        <source>history takes one DB</source>
        <translation>history 的参数是一个数据库</translation>
    </message>
    <message>
        <source>undo takes CHANGE-ID DB</source>
        <translation>undo 的参数是 变更编号 数据库</translation>
    </message>
    <message>
        <source>CHANGE-ID is the number of a change, not %1</source>
        <translation>变更编号是一次变更的号码,不是 %1</translation>
    </message>
</context>
<context>
    <name>ImportCommand</name>
    <message>
        <source>  velmora-admin import [--skip-bad-rows] [--encoding utf-8|gbk] OLD NEW
      Brings the old program&apos;s data across. OLD is its Access/Jet database (.mdb, .accdb),
      a folder of CSV files or an .xlsx workbook with one table per file or sheet. NEW is a
      new database: a PATH that does not exist yet, a database made by init, or a server
      address; it must hold no channel data, and its users are replaced by the imported ones.
      Nothing is imported when a table or column is missing or a row does not fit, unless
      --skip-bad-rows is given, which imports the other rows and lists the skipped ones.
      CSV files are read as UTF-8 when the whole file is UTF-8, else as GBK; --encoding
      reads every file of the folder in the encoding named.
</source>
        <translation>  velmora-admin import [--skip-bad-rows] [--encoding utf-8|gbk] 旧数据 新数据库
      把旧程序的数据导入进来。“旧数据”是旧程序的 Access/Jet 数据库(.mdb、.accdb)、
      一个存放 CSV 文件的文件夹或一个 .xlsx 工作簿,每个文件或工作表是一个数据表。“新数据库”
      是一个新的数据库:还不存在的文件、用 init 建立的数据库或数据库服务器的地址;其中不能
      有渠道数据,它的用户会换成导入的用户。缺少数据表或列,或者有一行不合要求时,什么也
      不导入;加上 --skip-bad-rows 时导入其他的行,并列出跳过的行。整个文件都是 UTF-8
      时,CSV 文件按 UTF-8 读取,否则按 GBK 读取;--encoding 让文件夹中的所有文件都按
      指定的编码读取。
</translation>
    </message>
    <message>
        <source>it was created meanwhile by another program</source>
        <translation>其间另一个程序建立了这个文件</translation>
    </message>
    <message>
        <source>the file cannot be renamed</source>
        <translation>无法给文件改名</translation>
    </message>
    <message>
        <source>cannot create %1: %2</source>
        <translation>无法建立 %1: %2</translation>
    </message>
    <message>
        <source>Skipped tables (not Velmora&apos;s): %1
</source>
        <translation>跳过的数据表(不是 Velmora 的): %1
</translation>
    </message>
    <message>
        <source>Skipped columns (not Velmora&apos;s): %1
</source>
        <translation>跳过的列(不是 Velmora 的): %1
</translation>
    </message>
    <message>
        <source>  %1 row %2: the row %3
</source>
        <translation>  %1 第 %2 行: 该行%3
</translation>
    </message>
    <message>
        <source>  %1 row %2, %3 &quot;%4&quot;: %5
</source>
        <translation>  %1 第 %2 行,%3“%4”: %5
</translation>
    </message>
    <message>
        <source>  %1: %2 more
</source>
        <translation>  %1: 另有 %2 行
</translation>
    </message>
    <message>
        <source>table</source>
        <translation>数据表</translation>
    </message>
    <message>
        <source>read</source>
        <translation>读入</translation>
    </message>
    <message>
        <source>imported</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>跳过</translation>
    </message>
    <message>
        <source>blank lines</source>
        <translation>空行</translation>
    </message>
    <message>
        <source>read from</source>
        <translation>来源</translation>
    </message>
    <message>
        <source>--encoding takes utf-8 or gbk</source>
        <translation>--encoding 的值是 utf-8 或 gbk</translation>
    </message>
    <message>
        <source>import takes OLD and NEW</source>
        <translation>import 的参数是 旧数据 新数据库</translation>
    </message>
    <message>
        <source>Importing %1 into %2
</source>
        <translation>正在把 %1 导入 %2
</translation>
    </message>
    <message>
        <source>%1: %2 of %3 rows</source>
        <translation>%1: 已读 %2 行,共 %3 行</translation>
    </message>
    <message>
        <source>%1: %2 rows</source>
        <translation>%1: 已读 %2 行</translation>
    </message>
    <message>
        <source>the table %1</source>
        <translation>数据表 %1</translation>
    </message>
    <message>
        <source>the column %1</source>
        <translation>列 %1</translation>
    </message>
    <message>
        <source>nothing was imported: the old database lacks %1</source>
        <translation>没有导入任何数据: 旧数据库缺少%1</translation>
    </message>
    <message>
        <source>Skipped rows (not imported):
</source>
        <translation>跳过的行(没有导入):
</translation>
    </message>
    <message>
        <source>Rows that do not fit:
</source>
        <translation>不合要求的行:
</translation>
    </message>
    <message>
        <source>Values imported otherwise than the old database holds them:
</source>
        <translation>导入后与旧数据库中不同的值:
</translation>
    </message>
    <message>
        <source>Values that would be imported otherwise than the old database holds them:
</source>
        <translation>导入后会与旧数据库中不同的值:
</translation>
    </message>
    <message>
        <source>nothing was imported: %1 row(s) do not fit. Correct them in the old database (or the exported files) and import again, or give --skip-bad-rows to import the other rows.</source>
        <translation>没有导入任何数据: 有 %1 行不合要求。请在旧数据库(或导出的文件)中改正后重新导入,或者加上 --skip-bad-rows 只导入其他的行。</translation>
    </message>
    <message>
        <source>the user admin cannot be added (a server login of that name may belong to another database); add a user with velmora-admin user add</source>
        <translation>无法添加用户 admin(数据库服务器上同名的登录名可能属于别的数据库),请用 velmora-admin user add 添加用户</translation>
    </message>
    <message>
        <source>Users: the old database has none; the new database keeps its %1 user(s).
</source>
        <translation>用户: 旧数据库中没有用户,新数据库保留原有的 %1 个用户。
</translation>
    </message>
    <message>
        <source>Added the user admin (level 1); </source>
        <translation>已添加用户 admin(级别 1);</translation>
    </message>
    <message>
        <source>Users: the %1 user(s) of the new database were replaced by the %2 imported; %3 plain-text password(s) are stored as argon2id hashes.
</source>
        <translation>用户: 新数据库原有的 %1 个用户已换成导入的 %2 个;%3 个明文密码已存为 argon2id 散列值。
</translation>
    </message>
    <message>
        <source>Server logins created, each with a new password shown only this once (the old passwords cannot become server passwords); hand each to its user:
</source>
        <translation>已在数据库服务器上建立登录名,每个都有新的密码,只显示这一次(原来的密码不能用作服务器的密码);请把密码分别交给各个用户:
</translation>
    </message>
    <message>
        <source>The server login %1 is no user of the database any more (its user was replaced).
</source>
        <translation>服务器上的登录名 %1 不再是这个数据库的用户(它的用户已被替换)。
</translation>
    </message>
    <message>
        <source>Warning: the user &quot;%1&quot; got no server login: %2.
</source>
        <translation>警告: 用户“%1”没有得到服务器登录名: %2。
</translation>
    </message>
    <message>
        <source>Warning: the user name %1 occurs %2 times (letter case aside); none of these users can log in until all but one are renamed or removed.
</source>
        <translation>警告: 用户名 %1 出现了 %2 次(不区分大小写);在只剩一个之前,这些用户都不能登录,请把其余的改名或删去。
</translation>
    </message>
    <message>
        <source>Imported into %1.
</source>
        <translation>已导入到 %1。
</translation>
    </message>
    <message>
        <source>%1; nothing was imported</source>
        <translation>%1;没有导入任何数据</translation>
    </message>
</context>
<context>
    <name>ImportSource</name>
    <message>
        <source>the date number %1 stands for 29 February 1900, a day that never was (the spreadsheet&apos;s leap-year error); imported as 1900-02-28</source>
        <translation>日期序号 %1 表示 1900 年 2 月 29 日,这一天并不存在(电子表格的闰年错误),按 1900-02-28 导入</translation>
    </message>
    <message>
        <source>%1 does not exist</source>
        <translation>%1 不存在</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1: %2</translation>
    </message>
    <message>
        <source>%1 is neither an Access/Jet database (.mdb, .accdb), an .xlsx workbook nor a folder of CSV files</source>
        <translation>%1 不是 Access/Jet 数据库(.mdb、.accdb)或 .xlsx 工作簿,也不是存放 CSV 文件的文件夹</translation>
    </message>
</context>
<context>
    <name>Importer</name>
    <message>
        <source>(binary data, %1 bytes)</source>
        <translation>(二进制数据,%1 字节)</translation>
    </message>
    <message>
        <source>binary data has no place in this column</source>
        <translation>这一列不能存放二进制数据</translation>
    </message>
    <message>
        <source>not a date (2010-03-01 or 2010-03-01 08:05:30)</source>
        <translation>不是日期(2010-03-01 或 2010-03-01 08:05:30)</translation>
    </message>
    <message>
        <source>not a whole number</source>
        <translation>不是整数</translation>
    </message>
    <message>
        <source>not a number</source>
        <translation>不是数字</translation>
    </message>
    <message>
        <source>holds a NUL character, which the database does not store</source>
        <translation>含有空字符,数据库不能保存</translation>
    </message>
    <message>
        <source>with the earlier purchases of %1 in %2 the year&apos;s quantity goes beyond %3, more than the statistics can hold</source>
        <translation>加上 %1 在 %2 年中前面的进货,这一年的数量超过 %3,统计无法容纳</translation>
    </message>
    <message>
        <source>%1 and %2 are two tables for %3 (names are compared without regard to letter case); remove or rename one of them</source>
        <translation>%1 和 %2 是 %3 的两个数据表(比较名字时不区分大小写),请删去其中一个或给它改名</translation>
    </message>
    <message>
        <source>the target database lacks the table %1</source>
        <translation>目标数据库缺少数据表 %1</translation>
    </message>
    <message>
        <source>%1 (%2 rows)</source>
        <translation>%1(%2 行)</translation>
    </message>
    <message>
        <source>the target database holds channel data already: %1; import only into a new database</source>
        <translation>目标数据库中已有渠道数据: %1;只能导入到新的数据库中</translation>
    </message>
    <message>
        <source>(not shown)</source>
        <translation>(不显示)</translation>
    </message>
    <message>
        <source>the ID is empty</source>
        <translation>ID 是空的</translation>
    </message>
    <message>
        <source>the ID lies outside %1 to %2, the IDs an Access AutoNumber holds (after a larger one no ID may be left for new rows)</source>
        <translation>ID 不在 %1 到 %2 之间(这是 Access 自动编号的范围;ID 过大时,后面可能没有留给新记录的 ID)</translation>
    </message>
    <message>
        <source>the ID occurs in an earlier row</source>
        <translation>ID 与前面的一行重复</translation>
    </message>
    <message>
        <source>%1 row %2 cannot be stored: %3</source>
        <translation>%1 第 %2 行无法保存: %3</translation>
    </message>
</context>
<context>
    <name>JetFile</name>
    <message>
        <source>the definition of the table %1 cannot be read</source>
        <translation>无法读取数据表 %1 的定义</translation>
    </message>
    <message>
        <source>cannot be found on its page</source>
        <translation>在所在的页上找不到</translation>
    </message>
    <message>
        <source>cannot be read (damaged row)</source>
        <translation>无法读取(已损坏)</translation>
    </message>
    <message>
        <source>holds in %1 a date outside the years 1 to 9999</source>
        <translation>在 %1 中含有 1 到 9999 年以外的日期</translation>
    </message>
    <message>
        <source>holds in %1 a text too long to be read whole</source>
        <translation>在 %1 中的文字太长,无法完整读取</translation>
    </message>
    <message>
        <source>holds in %1 a value that cannot be read</source>
        <translation>在 %1 中含有无法读取的值</translation>
    </message>
    <message>
        <source>%1 cannot be read as an Access/Jet database</source>
        <translation>无法把 %1 作为 Access/Jet 数据库读取</translation>
    </message>
    <message>
        <source>%1: the list of tables cannot be read</source>
        <translation>%1: 无法读取数据表目录</translation>
    </message>
    <message>
        <source>%1 file %2</source>
        <translation>%1 文件 %2</translation>
    </message>
    <message>
        <source>the table %1</source>
        <translation>数据表 %1</translation>
    </message>
    <message>
        <source>the file holds no table %1</source>
        <translation>文件中没有数据表 %1</translation>
    </message>
</context>
<context>
    <name>JetSource</name>
    <message>
        <source>cannot read %1: the Jet reader %2 is missing beside this program</source>
        <translation>无法读取 %1: 本程序旁边缺少 Jet 读取程序 %2</translation>
    </message>
    <message>
        <source>cannot read %1: the Jet reader does not start (%2)</source>
        <translation>无法读取 %1: Jet 读取程序无法启动(%2)</translation>
    </message>
    <message>
        <source>the reader ran past its limits of memory or time, or crashed</source>
        <translation>读取程序超出了内存或时间的限制,或者崩溃了</translation>
    </message>
    <message>
        <source>the reader ended without an answer</source>
        <translation>读取程序没有回答就结束了</translation>
    </message>
    <message>
        <source>the reader sent nothing for %1 seconds</source>
        <translation>读取程序 %1 秒没有发送任何内容</translation>
    </message>
    <message>
        <source>libmdb&apos;s warnings ran past %1 KiB</source>
        <translation>libmdb 的警告超过了 %1 KiB</translation>
    </message>
    <message>
        <source>the reader sent its answers out of order</source>
        <translation>读取程序发送回答的顺序不对</translation>
    </message>
    <message>
        <source>%1 is a damaged file: reading stopped in %2; %3</source>
        <translation>%1 是损坏的文件: 读取%2时中断;%3</translation>
    </message>
    <message>
        <source>; the first of libmdb&apos;s warnings: &quot;%1&quot;</source>
        <translation>;libmdb 的第一条警告:“%1”</translation>
    </message>
    <message>
        <source>the table %1</source>
        <translation>数据表 %1</translation>
    </message>
    <message>
        <source>the Jet reader sent a row that does not fit its table</source>
        <translation>Jet 读取程序发送的行与它的数据表不符</translation>
    </message>
    <message>
        <source>the list of tables</source>
        <translation>数据表目录</translation>
    </message>
</context>
<context>
    <name>JetStream</name>
    <message>
        <source>the Jet reader sent a frame of %1 bytes</source>
        <translation>Jet 读取程序发送了 %1 字节的数据帧</translation>
    </message>
    <message>
        <source>the Jet reader sent a frame that cannot be read</source>
        <translation>Jet 读取程序发送的数据帧无法读取</translation>
    </message>
</context>
<context>
    <name>NewFile</name>
    <message>
        <source>%1 exists already; give a new file name</source>
        <translation>%1 已经存在,请给出一个新的文件名</translation>
    </message>
    <message>
        <source>cannot create %1: %2</source>
        <translation>无法建立 %1: %2</translation>
    </message>
</context>
<context>
    <name>PasswordInput</name>
    <message>
        <source>New password for %1: </source>
        <translation>%1 的新密码: </translation>
    </message>
    <message>
        <source>no password was entered</source>
        <translation>没有输入密码</translation>
    </message>
    <message>
        <source>Repeat the password: </source>
        <translation>再输入一次密码: </translation>
    </message>
    <message>
        <source>the two passwords differ; nothing was changed</source>
        <translation>两次输入的密码不同,没有修改</translation>
    </message>
    <message>
        <source>no password on standard input</source>
        <translation>标准输入中没有密码</translation>
    </message>
    <message>
        <source>the password must not be empty</source>
        <translation>密码不能为空</translation>
    </message>
</context>
<context>
    <name>PostgresEngine</name>
    <message>
        <source>the server has no amcheck extension in this database (a superuser adds it with CREATE EXTENSION amcheck); the server checks its pages as it reads them</source>
        <translation>服务器上的这个数据库没有 amcheck 扩展(超级用户可以用 CREATE EXTENSION amcheck 添加);服务器在读取页时会检查它们</translation>
    </message>
    <message>
        <source>the server&apos;s amcheck extension lacks %1 (it comes with PostgreSQL 14 and newer; a superuser updates it with ALTER EXTENSION amcheck UPDATE)</source>
        <translation>服务器的 amcheck 扩展缺少 %1(PostgreSQL 14 及更新的版本才有;超级用户可以用 ALTER EXTENSION amcheck UPDATE 更新)</translation>
    </message>
    <message>
        <source>the login %1 may not run amcheck&apos;s functions: PostgreSQL grants them to the superuser who added the extension only</source>
        <translation>登录名 %1 不能运行 amcheck 的函数: PostgreSQL 只把它们授予添加这个扩展的超级用户</translation>
    </message>
    <message>
        <source>the login %1 may not check %2: %3</source>
        <translation>登录名 %1 不能检查 %2: %3</translation>
    </message>
    <message>
        <source>%1, page %2: %3</source>
        <translation>%1,第 %2 页: %3</translation>
    </message>
</context>
<context>
    <name>RepairCommand</name>
    <message>
        <source>  velmora-admin repair DB
      Checks the database, copies it as it is to a backup beside it, builds every index
      again and checks everything again (the statistics included). Exit status 1 when
      the damage is more than the indexes, 3 when the check could not run.
</source>
        <translation>  velmora-admin repair 数据库
      检查数据库,把它原样复制到旁边的一个备份中,重建所有索引,再全部检查一遍(包括统计
      汇总表)。损坏不只是索引时退出状态为 1,无法检查时为 3。
</translation>
    </message>
    <message>
        <source>The copy of the database as it was before the repair is %1: keep it.
</source>
        <translation>修复前数据库原样的副本是 %1,请保留它。
</translation>
    </message>
    <message>
        <source>Compare the database with your last backup before relying on it: restore the backup%1 into an empty database (pg_restore --dbname=ADDRESS FILE) and run velmora-admin compare %2 ADDRESS
</source>
        <translation>在依靠这个数据库之前,请把它与最近的备份比较: 把备份%1恢复到一个空的数据库中(pg_restore --dbname=地址 文件),然后运行 velmora-admin compare %2 地址
</translation>
    </message>
    <message>
        <source> (%1)</source>
        <comment>the backup&apos;s file</comment>
        <translation>(%1)</translation>
    </message>
    <message>
        <source>Compare the database with your last backup before relying on it: velmora-admin compare %1 %2
</source>
        <translation>在依靠这个数据库之前,请把它与最近的备份比较: velmora-admin compare %1 %2
</translation>
    </message>
    <message>
        <source>BACKUP</source>
        <translation>备份文件</translation>
    </message>
    <message>
        <source>repair takes one DB</source>
        <translation>repair 的参数是一个数据库</translation>
    </message>
    <message>
        <source>Before the repair:
</source>
        <translation>修复前:
</translation>
    </message>
    <message>
        <source>no backup could be taken, so nothing was repaired: %1</source>
        <translation>无法备份,所以没有修复: %1</translation>
    </message>
    <message>
        <source>Backup of the database as it was: %1
</source>
        <translation>数据库原样的备份: %1
</translation>
    </message>
    <message>
        <source>the indexes could not be built again: %1</source>
        <translation>无法重建索引: %1</translation>
    </message>
    <message>
        <source>Every index was built again.
After the repair:
</source>
        <translation>所有索引都已重建。
修复后:
</translation>
    </message>
    <message>
        <source>%1 is still damaged (more than its indexes). Restore a backup that passes velmora-admin check.
</source>
        <translation>%1 仍然损坏(不只是索引)。请恢复一个能通过 velmora-admin check 的备份。
</translation>
    </message>
    <message>
        <source>The statistics differ from the purchases after the repair: the rows of the purchases may themselves be damaged%1. Once they are known to be right, velmora-admin upgrade fills the statistics again.
</source>
        <translation>修复后统计与进货记录不符: 进货记录的行本身可能已经损坏%1。确认它们正确之后,velmora-admin upgrade 会重新填写统计。
</translation>
    </message>
    <message>
        <source> (an index disagreed with its table before the repair)</source>
        <translation>(修复前有索引与它的数据表不符)</translation>
    </message>
    <message>
        <source>The indexes were built again, but whether the pages and indexes are sound is not known: the check could not run (see above).
</source>
        <translation>索引已重建,但页和索引是否完好还不知道: 检查无法运行(见上文)。
</translation>
    </message>
    <message>
        <source>The database passes every check now, but an index disagreed with its table before the repair: the rows may themselves be damaged (a changed byte in a row that its index still held as it was), and the indexes now follow them.
</source>
        <translation>数据库现在通过了所有检查,但修复前有索引与它的数据表不符: 行本身可能已经损坏(行中有字节改变,而索引还保存着原来的值),现在索引已随这些行重建。
</translation>
    </message>
    <message>
        <source>The database passes every check.
</source>
        <translation>数据库通过了所有检查。
</translation>
    </message>
</context>
<context>
    <name>ReportCommand</name>
    <message>
        <source>  velmora-admin report elimination (--structure NAME | --region NAME) --year Y [--pdf OUT.pdf] DB
      Prints the members of that structure or region whose purchases in year Y stayed below
      their structure&apos;s yearly sales floor, as 成员淘汰统计 shows them.
  velmora-admin report yearly (--structure NAME | --region NAME | --all) --year Y [--pdf OUT.pdf] DB
      Prints the profit and quantity of year Y of every structure whose name contains NAME
      (渠道利润统计), of every region whose name contains NAME (渠道成员销售量统计), or with
      --all of every purchase that has a structure (渠道利润统计&apos;s 全部).
      Reports are UTF-8 text with CR LF line ends. With --pdf OUT.pdf the report is written to
      OUT.pdf instead, as the window prints it (velmora-print, beside this program, paints it).
</source>
        <translation>  velmora-admin report elimination (--structure 名称 | --region 名称) --year 年份
                                   [--pdf 输出.pdf] 数据库
      列出这个渠道结构或地区中,“年份”这一年的进货低于其渠道结构年销售底线的成员,与
      成员淘汰统计显示的一样。
  velmora-admin report yearly (--structure 名称 | --region 名称 | --all) --year 年份
                              [--pdf 输出.pdf] 数据库
      列出名称含有“名称”的每个渠道结构(渠道利润统计)或每个地区(渠道成员销售量统计)在
      “年份”这一年的利润和数量;用 --all 时是所有有渠道结构的进货(渠道利润统计的“全部”)。
      报表是 UTF-8 文本,行尾为 CR LF。用 --pdf 输出.pdf 时,报表改为写入“输出.pdf”,与
      窗口打印的一样(由本程序旁边的 velmora-print 绘制)。
</translation>
    </message>
    <message>
        <source>report takes elimination or yearly, the options and DB</source>
        <translation>report 的参数是 elimination 或 yearly、选项和数据库</translation>
    </message>
    <message>
        <source>give --structure NAME or --region NAME</source>
        <translation>请给出 --structure 名称 或 --region 名称</translation>
    </message>
    <message>
        <source>give --structure NAME, --region NAME or --all</source>
        <translation>请给出 --structure 名称、--region 名称 或 --all</translation>
    </message>
    <message>
        <source>the elimination list is for one structure or region: give --structure or --region</source>
        <translation>淘汰名单只针对一个渠道结构或地区: 请给出 --structure 或 --region</translation>
    </message>
    <message>
        <source>the name must not be empty</source>
        <translation>名称不能为空</translation>
    </message>
    <message>
        <source>--year is missing</source>
        <translation>缺少 --year</translation>
    </message>
    <message>
        <source>--year must be a year from 1 to 9999</source>
        <translation>--year 必须是 1 到 9999 之间的年份</translation>
    </message>
    <message>
        <source>--pdf needs a file name</source>
        <translation>--pdf 后面要有文件名</translation>
    </message>
    <message>
        <source>there is no database file %1</source>
        <translation>没有数据库文件 %1</translation>
    </message>
    <message>
        <source>Wrote %1.
</source>
        <translation>已写入 %1。
</translation>
    </message>
    <message>
        <source>the report could not be written</source>
        <translation>无法输出报表</translation>
    </message>
</context>
<context>
    <name>ReportDocument</name>
    <message>
        <source>not a report document</source>
        <translation>不是报表文档</translation>
    </message>
    <message>
        <source>a field of the report document has the wrong form</source>
        <translation>报表文档中有一个字段的形式不对</translation>
    </message>
</context>
<context>
    <name>Schema</name>
    <message>
        <source>whole-number columns %1 refuse fractions now (they rounded them)</source>
        <translation>整数列 %1 现在拒绝小数(以前会四舍五入)</translation>
    </message>
    <message>
        <source>index %1 built</source>
        <translation>已建立索引 %1</translation>
    </message>
    <message>
        <source>table %1 (each member&apos;s purchases of each year) and its triggers created, %2 rows filled in from every purchase</source>
        <translation>已建立数据表 %1(每个成员每年的进货)和它的触发器,按全部进货记录填入 %2 行</translation>
    </message>
    <message>
        <source>table %1 differed from the purchases in %2 member-years: filled again (%3 rows)</source>
        <translation>数据表 %1 有 %2 个成员年度与进货记录不符: 已重新填写(%3 行)</translation>
    </message>
    <message>
        <source>none</source>
        <translation>没有</translation>
    </message>
    <message>
        <source>quantity %1 from %2 of %3 purchases</source>
        <translation>数量 %1(%3 笔进货中 %2 笔有数量)</translation>
    </message>
    <message>
        <source>%1 made</source>
        <translation>已建立 %1</translation>
    </message>
    <message>
        <source>table %1 created</source>
        <translation>已建立数据表 %1</translation>
    </message>
    <message>
        <source>view %1 made again with today&apos;s definition</source>
        <translation>视图 %1 已按现在的定义重建</translation>
    </message>
    <message>
        <source>index %1 built again with today&apos;s definition</source>
        <translation>索引 %1 已按现在的定义重建</translation>
    </message>
    <message>
        <source>trigger %1 made</source>
        <translation>已建立触发器 %1</translation>
    </message>
    <message>
        <source>triggers of table %1 (each member&apos;s purchases of each year) made again, %2 rows filled in from every purchase</source>
        <translation>数据表 %1(每个成员每年的进货)的触发器已重建,按全部进货记录填入 %2 行</translation>
    </message>
    <message>
        <source>schema version %1 recorded (the database had none: it was made before versions were kept)</source>
        <translation>已记下结构版本 %1(数据库原来没有版本: 它是在记录版本之前建立的)</translation>
    </message>
    <message>
        <source>schema version %1 recorded (it was %2)</source>
        <translation>已记下结构版本 %1(原来是 %2)</translation>
    </message>
    <message>
        <source>change history %1 made (its table, indexes and the triggers that record every change of %2: %3 objects); changes are recorded from now on</source>
        <translation>已建立变更记录 %1(它的数据表、索引以及记下 %2 每一次变更的触发器,共 %3 个对象);从现在起记录每一次变更</translation>
    </message>
</context>
<context>
    <name>ServerRights</name>
    <message>
        <source>group role %1 (the users of level %2) created</source>
        <translation>已建立用户组 %1(级别 %2 的用户)</translation>
    </message>
    <message>
        <source>rights on the server set: each user logs in as a server login of its own; level 1 (%1) may read, add, change and delete the channel&apos;s data, level 2 (%2) the same without deleting; the schema, tblUser and the statistics&apos; table are the owner&apos;s</source>
        <translation>已设好服务器上的权限: 每个用户以自己的服务器登录名登录;级别 1(%1)可以读取、添加、修改和删除渠道数据,级别 2(%2)同样,但不能删除;数据表结构、tblUser 和统计汇总表归数据库所有者</translation>
    </message>
    <message>
        <source>warning: every server login may still create objects in the schema %1, which the owner login does not own; the server&apos;s superuser takes that right away with: REVOKE CREATE ON SCHEMA %1 FROM PUBLIC</source>
        <translation>警告: 每个服务器登录名仍可以在模式 %1 中建立对象,而这个模式不归数据库所有者的登录名所有;服务器的超级用户可以这样收回这个权限: REVOKE CREATE ON SCHEMA %1 FROM PUBLIC</translation>
    </message>
</context>
<context>
    <name>SqliteEngine</name>
    <message>
        <source>it exists already; it is left as it is</source>
        <translation>文件已经存在,没有改动它</translation>
    </message>
    <message>
        <source>year() and month() cannot be registered</source>
        <translation>无法注册 year() 和 month()</translation>
    </message>
</context>
<context>
    <name>UpgradeCommand</name>
    <message>
        <source>upgrade takes one DB</source>
        <translation>upgrade 的参数是一个数据库</translation>
    </message>
    <message>
        <source>the level of %1 in tblUser is now that of its server login</source>
        <translation>tblUser 中 %1 的级别已改为它的服务器登录名的级别</translation>
    </message>
    <message>
        <source>the server login %1 has no row in tblUser: it is no user of the database any more</source>
        <translation>服务器登录名 %1 在 tblUser 中没有记录: 它不再是这个数据库的用户</translation>
    </message>
    <message>
        <source>%1 password hash(es) removed from tblUser (the server keeps the passwords)</source>
        <translation>已从 tblUser 删去 %1 个密码散列值(密码由服务器保管)</translation>
    </message>
    <message>
        <source>server logins created, each with a new password shown only this once (the old passwords cannot become server passwords); hand each to its user:</source>
        <translation>已在数据库服务器上建立登录名,每个都有新的密码,只显示这一次(原来的密码不能用作服务器的密码);请把密码分别交给各个用户:</translation>
    </message>
    <message>
        <source>warning: the user &quot;%1&quot; got no server login: %2</source>
        <translation>警告: 用户“%1”没有得到服务器登录名: %2</translation>
    </message>
    <message>
        <source>%1 is up to date.
</source>
        <translation>%1 已是最新的。
</translation>
    </message>
    <message>
        <source>Upgraded %1:
</source>
        <translation>已升级 %1:
</translation>
    </message>
    <message>
        <source>%1; nothing was changed</source>
        <translation>%1;没有修改</translation>
    </message>
    <message>
        <source>  velmora-admin upgrade DB
      Brings a database made by an earlier version up to date, by the schema version it
      keeps: what changed since that version, missing tables, views, indexes and triggers,
      and the table of each member&apos;s purchases of each year that the statistics read
      (created and filled from every purchase, or filled again when it differs from them);
      then records today&apos;s version. On a server also the rights of the user logins: every
      user gets a server login of its own with a new password, printed once. Refuses a
      database of a newer version. Safe to run again.
</source>
        <translation>  velmora-admin upgrade 数据库
      按数据库记下的结构版本,把以前版本建立的数据库升级到现在的版本: 那个版本之后改变的
      部分,缺少的数据表、视图、索引和触发器,以及统计所读的每个成员每年进货的汇总表(新建
      并按全部进货记录填写;与进货记录不符时重新填写);然后记下现在的版本。在数据库服务器
      上还有各用户登录名的权限: 每个用户都得到自己的服务器登录名和新的密码,密码只显示
      一次。拒绝升级较新版本的数据库。可以重复运行。
</translation>
    </message>
    <message>
        <source>Note: %1 amount(s) hold more than four decimal places (or 10^11 or more); new ones are refused now, and velmora-admin check names these.
</source>
        <translation>注意: 有 %1 个金额的小数超过四位(或达到 10^11 以上);现在不再接受这样的新金额,velmora-admin check 会列出这些金额。
</translation>
    </message>
</context>
<context>
    <name>UserAccounts</name>
    <message>
        <source>no name</source>
        <translation>没有名字</translation>
    </message>
    <message>
        <source>the name is held more than once (letter case aside), so nobody could log in with it; rename all but one</source>
        <translation>这个名字(不区分大小写)有多个用户使用,谁都不能用它登录;请只保留一个,其余的改名</translation>
    </message>
    <message>
        <source>the name cannot be a server login name (at most 63 bytes, not beginning with pg_)</source>
        <translation>这个名字不能作为服务器的登录名(最长 63 个字节,不能以 pg_ 开头)</translation>
    </message>
    <message>
        <source>the server has a login or role of that name that is no user of this database (of another database, say); rename the user</source>
        <translation>服务器上已有同名的登录名或角色,但不是这个数据库的用户(比如属于别的数据库);请给这个用户改名</translation>
    </message>
</context>
<context>
    <name>VelmoraJet</name>
    <message>
        <source>usage: velmora-jet --catalogue FILE | --table NAME FILE
</source>
        <translation>用法: velmora-jet --catalogue 文件 | --table 名称 文件
</translation>
    </message>
    <message>
        <source>the table yields more rows than the file can hold</source>
        <translation>数据表给出的行比文件能容纳的还多</translation>
    </message>
</context>
<context>
    <name>VelmoraPrint</name>
    <message>
        <source>usage: velmora-print --pdf OUT.pdf &lt; document.json</source>
        <translation>用法: velmora-print --pdf 输出.pdf &lt; 文档.json</translation>
    </message>
    <message>
        <source>cannot read the standard input</source>
        <translation>无法读取标准输入</translation>
    </message>
    <message>
        <source>the input is no report document: %1</source>
        <translation>输入的不是报表文档: %1</translation>
    </message>
</context>
<context>
    <name>XlsxSource</name>
    <message>
        <source>%1 is not a readable .xlsx workbook: %2</source>
        <translation>%1 不是可以读取的 .xlsx 工作簿: %2</translation>
    </message>
    <message>
        <source>%1 lacks the part %2</source>
        <translation>%1 缺少部件 %2</translation>
    </message>
    <message>
        <source>%1: the part %2 is damaged or too large</source>
        <translation>%1: 部件 %2 已损坏或太大</translation>
    </message>
    <message>
        <source>%1: cannot open the part %2</source>
        <translation>%1: 无法打开部件 %2</translation>
    </message>
    <message>
        <source>%1: the part %2 is damaged</source>
        <translation>%1: 部件 %2 已损坏</translation>
    </message>
    <message>
        <source>%1: the part %2 is not well-formed XML (line %3: %4)</source>
        <translation>%1: 部件 %2 不是格式正确的 XML(第 %3 行: %4)</translation>
    </message>
    <message>
        <source>%1 holds two sheets named %2; rename one of them</source>
        <translation>%1 中有两个名为 %2 的工作表,请给其中一个改名</translation>
    </message>
    <message>
        <source>has the row number %1, which an earlier row of the sheet has already (or which comes after a later one)</source>
        <translation>的行号 %1 在工作表中前面的一行已经用过(或排在后面一行之后)</translation>
    </message>
    <message>
        <source>sheet %1</source>
        <translation>工作表 %1</translation>
    </message>
    <message>
        <source>holds the cell %1 twice</source>
        <translation>两次含有单元格 %1</translation>
    </message>
    <message>
        <source>refers to a shared string %1 that is missing</source>
        <translation>引用了不存在的共享字符串 %1</translation>
    </message>
    <message>
        <source>holds the error value %1</source>
        <translation>含有错误值 %1</translation>
    </message>
    <message>
        <source>holds the number %1 that cannot be read</source>
        <translation>含有无法读取的数字 %1</translation>
    </message>
    <message>
        <source>holds the date number %1 outside the years 1 to 9999</source>
        <translation>含有 1 到 9999 年以外的日期序号 %1</translation>
    </message>
    <message>
        <source>workbook %1</source>
        <translation>工作簿 %1</translation>
    </message>
    <message>
        <source>the sheet %1</source>
        <translation>工作表 %1</translation>
    </message>
</context>
</TS>
