#pragma once

#include "Engine.h"
#include "ServerAddress.h"
#include "WriteTransaction.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <optional>

namespace velmora::sqldialect {

// Running a statement on whichever engine db is: the steps every caller takes, in one place.

// Prepares the engine's form of sql on q; false on failure (q.lastError() says why).
bool prepare(const QSqlDatabase &db, QSqlQuery &q, const QString &sql);
// Binds values positionally, each as the engine compares it.
void bindAll(const QSqlDatabase &db, QSqlQuery &q, const QVariantList &values);
// Runs sql with params on q: prepared, except a statement without parameters that the engine
// cannot prepare, which runs as it stands.
bool execute(const QSqlDatabase &db, QSqlQuery &q, const QString &sql, const QVariantList &params);

// Opens the Velmora database at location (a file path or a server address) on connectionName,
// with the engine of that location; the reason on failure. See Engine::open.
std::optional<QString> open(const QString &location, const QString &connectionName,
                            const std::atomic<bool> *stop = nullptr);

}  // namespace velmora::sqldialect
