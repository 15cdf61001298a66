#pragma once
// What differs between the database engines the member store runs on: how a
// --database value becomes a connection, the session settings, the schema's
// types and how a new member's list place is drawn. Everything else, every
// query the directory makes, is shared.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace directory {

struct SqlEngine {
    QString driver;  // the Qt driver
    QString display; // for the log: the file, or the URL without its password
    // Statements that set up each new connection.
    QStringList session;
    // Statements that create or bring the schema up to date; each may run again safely.
    QStringList schema;
    // Serialises schema set-up between servers starting at once; empty where the
    // engine's own write lock does that.
    QString schemaLock;
    // Begins a transaction that will write; empty for the driver's own.
    QString begin;
    // Serialises the writes for one registering host (bound value: the host); may be empty.
    QString hostLock;
    // The expression for the list place of a new member.
    QString nextSeq;
    // A lost connection is worth opening again (a server), or not (a file).
    bool reconnects = false;

    // "postgresql://user[:password]@host[:port]/dbname[?option=value...]", a file path, or
    // empty for a database in memory. False, with `error` set, for a malformed URL.
    static bool forDatabase(const QString &database, SqlEngine *engine, QString *error);
    // Points `db` (added with `driver`) at the database named to forDatabase.
    void configure(QSqlDatabase &db) const;

    // Connection settings; kept for configure().
    QString file;
    QString host, user, password, name, options;
    int port = -1;
};

// Schema version this build writes; an upgrade step is added with each change.
constexpr int kSchemaVersion = 1;

} // namespace directory
