<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AdminCommands</name>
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
  velmora-admin generate --members N --purchases M --years Y [--seed S] [--dormant P] PATH
      Creates a new database like init, filled with a generated channel of that size;
      P percent of the members order rarely (they make the elimination list).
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 must be a whole number from %2 to %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot;</source>
        <comment>a user&apos;s name</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the user name must not be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be a server login name (at most 63 bytes, not beginning with pg_); nothing was changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>on a server the level is 1 or 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--level must be a whole number from 0 to 2000000000</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the password is empty; nothing was changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the password holds a NUL character; nothing was changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a user or server login named %1 exists already (user names ignore letter case; a server login may belong to another database); nothing was added</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a user named %1 exists already (user names ignore letter case); nothing was added</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no user named %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 users match %2 when letter case is ignored: %3. The login refuses such a name; nothing was changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server login &quot;%1&quot; is no user of this database (the owner, a login with rights of its own, or one of another database); nothing was changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the user &quot;%1&quot; has no server login yet; velmora-admin upgrade gives it one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the last user of level 1, who manages the users; nothing was changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the current password is wrong; nothing was changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the user &quot;%1&quot; was changed or removed meanwhile; nothing was changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the owner login may not create or change server logins: the server&apos;s superuser gives it that right with ALTER ROLE &lt;owner&gt; CREATEROLE (createuser --createrole when creating it)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server database has no user functions yet: run velmora-admin upgrade on it first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this login may not manage users (the owner login and the users of level 1 may)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>. Give the first user another name with --admin NAME</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Created %1.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>init --server ADDRESS takes no PATH</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>init takes one PATH</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--admin goes with --server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--admin needs a name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>generate takes one PATH</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>user add takes NAME --level N DB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added %1 with level %2%3.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (a server login of that name)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>user passwd takes NAME DB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changed the password of &quot;%1&quot;.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>user level takes NAME --level N DB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; has level %2 now.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>user list takes DB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>server login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>hashed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>plain text (run user rehash)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none (cannot log in)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>may log in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>locked (may not log in)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none (run velmora-admin upgrade)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a login of that name is no user of this database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>user rehash takes DB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>velmora-admin: on a server the passwords are the server logins&apos;; velmora-admin upgrade gives every user a login of its own and removes the passwords stored in tblUser; nothing was changed
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No password is stored as plain text.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replaced the plain-text passwords of %1 user(s) by hashes; their passwords were readable in the file, so ask them to choose new ones:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>user needs add, passwd, level, list or rehash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown user command %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown command %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AdminDb</name>
    <message>
        <source>cannot create %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AdminOutput</name>
    <message>
        <source>, </source>
        <comment>between the items of a list</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is given twice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage:
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CheckCommand</name>
    <message>
        <source>  velmora-admin check DB
      Checks the database&apos;s pages and indexes (SQLite&apos;s integrity check; on a server the
      amcheck extension&apos;s, where it is installed and the login may run it), then compares
      the table of each member&apos;s purchases of each year with a full scan of the purchases.
      Exit status 1 when anything is wrong, 3 when nothing is but a part could not be
      checked (what allows it is said).
  velmora-admin compare DB OTHER
      Lists the rows of the channel tables and users that differ between two databases, or
      that only one of them holds (a repaired database against its last backup, say).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  ... and %1 more
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has no table %2 (or not all of its triggers): it was made by an earlier version; run velmora-admin upgrade on it.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the %2 rows of %3 agree with the purchases.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 member-year(s) of %3 differ from the purchases:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  %1 %2: table %3, purchases %4
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Damaged rows of the purchases make the statistics differ too: repair the database first (velmora-admin repair), never fill the statistics again from damaged rows.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The statistics read this table: run velmora-admin upgrade on the database to fill it again.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the statistics could not be compared with the purchases: %2
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: integrity not checked: %2.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  A superuser allows the check with: %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: integrity ok (pages and indexes).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the database is damaged; the check found:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An index that disagrees with its table can also mean that the table&apos;s rows are damaged. velmora-admin repair %1 builds the indexes again from the rows as they are, keeps a copy of the database as it was and checks everything again.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Damaged indexes are built again by: velmora-admin repair %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>check takes one DB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>compare takes DB and OTHER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  %1: only in %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2 against %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 row(s) differ, %3 only in the first database, %4 only in the second:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The two databases hold the same rows.
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CsvSource</name>
    <message>
        <source>%1 %2, but line %3 holds bytes that are not UTF-8; correct that line, or save the file again as UTF-8 or GBK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 begins with a UTF-8 byte-order mark, but --encoding gbk was given; save it again as GBK without the mark, or leave the option out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>begins with a UTF-8 byte-order mark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UTF-8 with a byte-order mark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was to be read as GBK (--encoding gbk), but line %2 holds bytes that are not GBK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was to be read as UTF-8 (--encoding utf-8)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is UTF-8 text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is neither UTF-8 nor GBK text: line %2 holds bytes that are not UTF-8, line %3 bytes that are not GBK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has no heading line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the heading line %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has %1 fields where the heading has %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the quoted field that begins on line %2 goes on for more than %3 characters without its closing quote; a quote is missing there or after it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the quoted field that begins on line %2 is never closed (it runs to the end of the file)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has text after the closing quote of field %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 and %2 are two files for one table %3; remove or rename one of them</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds no .csv file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrote %1 purchase(s) to %2.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--pdf needs a file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>export takes purchases PATH.xlsx DB, or purchases --pdf OUT.pdf DB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>give --structure or --region, not both</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--from and --to go together</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--from must be a date such as 2010-03-01</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--to must be a date such as 2010-03-31</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it was created meanwhile by another program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file cannot be renamed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot create %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skipped tables (not Velmora&apos;s): %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skipped columns (not Velmora&apos;s): %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  %1 row %2: the row %3
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  %1 row %2, %3 &quot;%4&quot;: %5
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  %1: %2 more
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>imported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>skipped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>blank lines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read from</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--encoding takes utf-8 or gbk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>import takes OLD and NEW</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Importing %1 into %2
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 of %3 rows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 rows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the table %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the column %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nothing was imported: the old database lacks %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skipped rows (not imported):
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rows that do not fit:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Values imported otherwise than the old database holds them:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Values that would be imported otherwise than the old database holds them:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nothing was imported: %1 row(s) do not fit. Correct them in the old database (or the exported files) and import again, or give --skip-bad-rows to import the other rows.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the user admin cannot be added (a server login of that name may belong to another database); add a user with velmora-admin user add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Users: the old database has none; the new database keeps its %1 user(s).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added the user admin (level 1); </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Users: the %1 user(s) of the new database were replaced by the %2 imported; %3 plain-text password(s) are stored as argon2id hashes.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server logins created, each with a new password shown only this once (the old passwords cannot become server passwords); hand each to its user:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server login %1 is no user of the database any more (its user was replaced).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning: the user &quot;%1&quot; got no server login: %2.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning: the user name %1 occurs %2 times (letter case aside); none of these users can log in until all but one are renamed or removed.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imported into %1.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1; nothing was imported</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImportSource</name>
    <message>
        <source>the date number %1 stands for 29 February 1900, a day that never was (the spreadsheet&apos;s leap-year error); imported as 1900-02-28</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is neither an Access/Jet database (.mdb, .accdb), an .xlsx workbook nor a folder of CSV files</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Importer</name>
    <message>
        <source>(binary data, %1 bytes)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>binary data has no place in this column</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a date (2010-03-01 or 2010-03-01 08:05:30)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a whole number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds a NUL character, which the database does not store</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>with the earlier purchases of %1 in %2 the year&apos;s quantity goes beyond %3, more than the statistics can hold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 and %2 are two tables for %3 (names are compared without regard to letter case); remove or rename one of them</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the target database lacks the table %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2 rows)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the target database holds channel data already: %1; import only into a new database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(not shown)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the ID is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the ID lies outside %1 to %2, the IDs an Access AutoNumber holds (after a larger one no ID may be left for new rows)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the ID occurs in an earlier row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 row %2 cannot be stored: %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>JetFile</name>
    <message>
        <source>the definition of the table %1 cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be found on its page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be read (damaged row)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds in %1 a date outside the years 1 to 9999</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds in %1 a text too long to be read whole</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds in %1 a value that cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be read as an Access/Jet database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the list of tables cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 file %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the table %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file holds no table %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>JetSource</name>
    <message>
        <source>cannot read %1: the Jet reader %2 is missing beside this program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read %1: the Jet reader does not start (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the reader ran past its limits of memory or time, or crashed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the reader ended without an answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the reader sent nothing for %1 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>libmdb&apos;s warnings ran past %1 KiB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the reader sent its answers out of order</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a damaged file: reading stopped in %2; %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; the first of libmdb&apos;s warnings: &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the table %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Jet reader sent a row that does not fit its table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the list of tables</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>JetStream</name>
    <message>
        <source>the Jet reader sent a frame of %1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Jet reader sent a frame that cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NewFile</name>
    <message>
        <source>%1 exists already; give a new file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot create %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PasswordInput</name>
    <message>
        <source>New password for %1: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no password was entered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repeat the password: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the two passwords differ; nothing was changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no password on standard input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the password must not be empty</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PostgresEngine</name>
    <message>
        <source>the server has no amcheck extension in this database (a superuser adds it with CREATE EXTENSION amcheck); the server checks its pages as it reads them</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server&apos;s amcheck extension lacks %1 (it comes with PostgreSQL 14 and newer; a superuser updates it with ALTER EXTENSION amcheck UPDATE)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the login %1 may not run amcheck&apos;s functions: PostgreSQL grants them to the superuser who added the extension only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the login %1 may not check %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, page %2: %3</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The copy of the database as it was before the repair is %1: keep it.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compare the database with your last backup before relying on it: restore the backup%1 into an empty database (pg_restore --dbname=ADDRESS FILE) and run velmora-admin compare %2 ADDRESS
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (%1)</source>
        <comment>the backup&apos;s file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compare the database with your last backup before relying on it: velmora-admin compare %1 %2
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BACKUP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>repair takes one DB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Before the repair:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no backup could be taken, so nothing was repaired: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup of the database as it was: %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the indexes could not be built again: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every index was built again.
After the repair:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is still damaged (more than its indexes). Restore a backup that passes velmora-admin check.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The statistics differ from the purchases after the repair: the rows of the purchases may themselves be damaged%1. Once they are known to be right, velmora-admin upgrade fills the statistics again.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (an index disagreed with its table before the repair)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The indexes were built again, but whether the pages and indexes are sound is not known: the check could not run (see above).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database passes every check now, but an index disagreed with its table before the repair: the rows may themselves be damaged (a changed byte in a row that its index still held as it was), and the indexes now follow them.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database passes every check.
</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>report takes elimination or yearly, the options and DB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>give --structure NAME or --region NAME</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>give --structure NAME, --region NAME or --all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the elimination list is for one structure or region: give --structure or --region</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the name must not be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--year is missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--year must be a year from 1 to 9999</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--pdf needs a file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no database file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrote %1.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the report could not be written</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Schema</name>
    <message>
        <source>whole-number columns %1 refuse fractions now (they rounded them)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>view %1 made again with today&apos;s definition (the same rows; faster by structure or region)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>index %1 built</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>table %1 (each member&apos;s purchases of each year) and its triggers created, %2 rows filled in from every purchase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>table %1 differed from the purchases in %2 member-years: filled again (%3 rows)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>quantity %1 from %2 of %3 purchases</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServerRights</name>
    <message>
        <source>group role %1 (the users of level %2) created</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rights on the server set: each user logs in as a server login of its own; level 1 (%1) may read, add, change and delete the channel&apos;s data, level 2 (%2) the same without deleting; the schema, tblUser and the statistics&apos; table are the owner&apos;s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>warning: every server login may still create objects in the schema %1, which the owner login does not own; the server&apos;s superuser takes that right away with: REVOKE CREATE ON SCHEMA %1 FROM PUBLIC</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SqliteEngine</name>
    <message>
        <source>it exists already; it is left as it is</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>year() and month() cannot be registered</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpgradeCommand</name>
    <message>
        <source>  velmora-admin upgrade DB
      Brings a database made by an earlier version up to date: the views as today&apos;s,
      missing indexes, and the table of each member&apos;s purchases of each year that the
      statistics read (created and filled from every purchase, or filled again when it
      differs from them). On a server also the rights of the user logins: every user gets
      a server login of its own with a new password, printed once. Safe to run again.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>upgrade takes one DB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the level of %1 in tblUser is now that of its server login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server login %1 has no row in tblUser: it is no user of the database any more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 password hash(es) removed from tblUser (the server keeps the passwords)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>server logins created, each with a new password shown only this once (the old passwords cannot become server passwords); hand each to its user:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>warning: the user &quot;%1&quot; got no server login: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is up to date.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgraded %1:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1; nothing was changed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UserAccounts</name>
    <message>
        <source>no name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the name is held more than once (letter case aside), so nobody could log in with it; rename all but one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the name cannot be a server login name (at most 63 bytes, not beginning with pg_)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server has a login or role of that name that is no user of this database (of another database, say); rename the user</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VelmoraJet</name>
    <message>
        <source>usage: velmora-jet --catalogue FILE | --table NAME FILE
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the table yields more rows than the file can hold</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VelmoraPrint</name>
    <message>
        <source>usage: velmora-print --pdf OUT.pdf &lt; document.json</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read the standard input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the input is no report document: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>XlsxSource</name>
    <message>
        <source>%1 is not a readable .xlsx workbook: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 lacks the part %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the part %2 is damaged or too large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: cannot open the part %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the part %2 is damaged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the part %2 is not well-formed XML (line %3: %4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds two sheets named %2; rename one of them</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has the row number %1, which an earlier row of the sheet has already (or which comes after a later one)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sheet %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds the cell %1 twice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>refers to a shared string %1 that is missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds the error value %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds the number %1 that cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds the date number %1 outside the years 1 to 9999</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>workbook %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the sheet %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
