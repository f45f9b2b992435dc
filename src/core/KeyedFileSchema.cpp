// The schema of a keyed file: the SQL of its table and of its keys in each of their
// definitions, the check that a file's schema holds nothing but these, and the upgrade of
// keys of an earlier definition.
#include "KeyedFileImpl.h"

#include "Errors.h"
#include "Photos.h"

#include <algorithm>
#include <iterator>

namespace KeyedStore {

QString columnList(const FileDecl &decl)
{
    QString cols = quoted(QLatin1String(PositionColumn));
    for (const FieldDecl &f : decl.fields)
        cols += QLatin1Char(',') + quoted(f.name);
    return cols;
}

QString tableSql(const FileDecl &decl)
{
    QString sql = QStringLiteral("CREATE TABLE ") + quoted(decl.label) + QStringLiteral(" (")
        + quoted(QLatin1String(PositionColumn)) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    for (const FieldDecl &f : decl.fields) {
        sql += QStringLiteral(", ") + quoted(f.name);
        sql += f.type == FieldType::String ? QStringLiteral(" TEXT NOT NULL DEFAULT ''")
                                           : QStringLiteral(" INTEGER NOT NULL DEFAULT 0");
    }
    return sql + QLatin1Char(')');
}

// The fields a key's index orders by, in order.
QVector<int> orderedFields(const KeyDecl &key, KeyLayout layout)
{
    return layout == KeyLayout::CodePoints ? key.components : key.components + key.thenBy;
}

namespace {

// The column expression of a field of a key as the index and the ordered reads write it.
QString componentTerm(const FileDecl &decl, const KeyDecl &key, int component, KeyLayout layout)
{
    const FieldDecl &f = decl.fields.at(component);
    QString term = quoted(f.name);
    if (f.type != FieldType::String)
        return term;
    if (layout == KeyLayout::CodePoints)
        return term + (key.noCase ? QStringLiteral(" COLLATE TRVNOCASE") : QStringLiteral(" COLLATE TRVTEXT"));
    switch (f.order) {
    case TextOrder::Numbers: return term + QStringLiteral(" COLLATE TRVNUMBERS");
    case TextOrder::Numbered: return term + QStringLiteral(" COLLATE TRVNUMBERED");
    case TextOrder::Words: break;
    }
    return term + (key.noCase ? QStringLiteral(" COLLATE TRVWORDSNOCASE") : QStringLiteral(" COLLATE TRVWORDS"));
}

} // namespace

QStringList orderTerms(const FileDecl &decl, const KeyDecl &key, KeyLayout layout)
{
    QStringList terms;
    for (int c : orderedFields(key, layout))
        terms << componentTerm(decl, key, c, layout);
    return terms;
}

// The condition of an optional key: some component not blank (not zero).
QString keyCondition(const FileDecl &decl, const KeyDecl &key)
{
    if (!key.optional)
        return QString();
    QStringList parts;
    for (int c : key.components) {
        const FieldDecl &f = decl.fields.at(c);
        parts << quoted(f.name) + (f.type == FieldType::String ? QStringLiteral(" <> ''") : QStringLiteral(" <> 0"));
    }
    return parts.size() == 1 ? parts.first() : QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString indexSql(const FileDecl &decl, const KeyDecl &key, KeyLayout layout)
{
    QString sql = QStringLiteral("CREATE INDEX ") + quoted(key.name) + QStringLiteral(" ON ") + quoted(decl.label)
        + QStringLiteral(" (") + orderTerms(decl, key, layout).join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString cond = keyCondition(decl, key);
    if (!cond.isEmpty())
        sql += QStringLiteral(" WHERE ") + cond;
    return sql;
}

// Which definition an index's stored SQL is of, the newest where several write it alike (a
// key on numbers); false when it is of none.
bool storedLayout(const FileDecl &decl, const KeyDecl &key, const QString &sql, KeyLayout &layout)
{
    for (auto it = std::rbegin(KeyLayouts); it != std::rend(KeyLayouts); ++it) {
        if (sql == indexSql(decl, key, *it)) {
            layout = *it;
            return true;
        }
    }
    return false;
}

} // namespace KeyedStore

using namespace KeyedStore;

// Every object of the file's schema must be one of ours: the table of the declaration as
// this store writes it, SQLite's counter of positions, and indexes of the table named as
// keys (whether each key's definition is right is the key check's matter). Anything else,
// a trigger, a view, another table or index, is 47: a file that runs SQL of its own or
// refuses records of the declaration is not a keyed file.
int KeyedFile::Impl::checkSchemaIsOurs(sqlite3 *conn)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(conn, "SELECT type, name, tbl_name, sql FROM sqlite_schema", -1, &s, nullptr) != SQLITE_OK) {
        setDriverError(conn, sqlite3_errcode(conn));
        return Errors::FileSystemError;
    }
    const QString table = tableSql(decl);
    const QString counter = QStringLiteral("CREATE TABLE sqlite_sequence(name,seq)");
    bool haveTable = false;
    bool ours = true;
    int rc;
    while (ours && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        const auto text = [s](int column) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)));
        };
        const QString type = text(0), name = text(1), tableName = text(2), sql = text(3);
        if (type == QLatin1String("table") && name == decl.label && tableName == decl.label && sql == table) {
            haveTable = true;
        } else if (type == QLatin1String("table") && name == QLatin1String("sqlite_sequence") && sql == counter) {
        } else if (PhotoTables::isOurs(type, name, tableName, sql)) {
        } else if (type == QLatin1String("index") && tableName == decl.label
                   && std::any_of(decl.keys.cbegin(), decl.keys.cend(), [&](const KeyDecl &k) { return k.name == name; })) {
        } else {
            ours = false;
        }
    }
    if (ours && rc != SQLITE_DONE) {
        setDriverError(conn, rc);
        sqlite3_finalize(s);
        return Errors::FileSystemError;
    }
    sqlite3_finalize(s);
    return ours && haveTable ? 0 : Errors::InvalidRecordDeclaration;
}

bool KeyedFile::Impl::createIndexes(sqlite3 *conn)
{
    for (const KeyDecl &key : decl.keys)
        if (exec(conn, indexSql(decl, key)) != SQLITE_OK)
            return false;
    keyLayouts.assign(size_t(decl.keys.size()), CurrentKeyLayout);
    return true;
}

// Rebuilds the keys of an earlier definition to the newest, all in one transaction. When
// that fails the file keeps its keys as they were, which read and write correctly.
bool KeyedFile::Impl::needsUpgrade() const
{
    return !std::all_of(keyLayouts.begin(), keyLayouts.end(), [](KeyLayout l) { return l == CurrentKeyLayout; });
}

bool KeyedFile::Impl::upgradeKeys(sqlite3 *conn)
{
    if (exec(conn, QStringLiteral("BEGIN IMMEDIATE")) != SQLITE_OK)
        return false;
    bool ok = true;
    for (int k = 0; k < decl.keys.size() && ok; ++k) {
        if (keyLayouts[size_t(k)] == CurrentKeyLayout)
            continue;
        const KeyDecl &key = decl.keys.at(k);
        ok = exec(conn, QStringLiteral("DROP INDEX ") + quoted(key.name)) == SQLITE_OK
            && exec(conn, indexSql(decl, key)) == SQLITE_OK;
    }
    ok = ok && exec(conn, QStringLiteral("COMMIT")) == SQLITE_OK;
    if (!ok) {
        exec(conn, QStringLiteral("ROLLBACK"));
        return false;
    }
    keyLayouts.assign(size_t(decl.keys.size()), CurrentKeyLayout);
    return true;
}

// What the bulk add (KeyedFileBulk.cpp) drops and builds again.
QStringList KeyedFile::keyDefinitions() const
{
    QStringList sql;
    for (const KeyDecl &key : d->decl.keys)
        sql << indexSql(d->decl, key);
    return sql;
}

QStringList KeyedFile::keyRemovals() const
{
    QStringList sql;
    for (const KeyDecl &key : d->decl.keys)
        sql << QStringLiteral("DROP INDEX IF EXISTS ") + quoted(key.name);
    return sql;
}
