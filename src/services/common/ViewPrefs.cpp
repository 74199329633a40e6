#include "services/common/ViewPrefs.h"

#include "data/Database.h"

#include <utility>

namespace tolmo {

namespace {

QString viewHead(const QString &view)
{
    const qsizetype colon = view.indexOf(QLatin1Char(':'));
    return colon < 0 ? view : view.left(colon);
}

} // namespace

ViewPrefs::ViewPrefs(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
    // Nobody signed in is the empty name, never NULL, which the key refuses.
    if (user.isNull())
        user = QStringLiteral("");
}

QStringList ViewPrefs::hidden(const QString &view) const
{
    try {
        const QString stored = db.scalar(QStringLiteral("SELECT hidden FROM view_columns WHERE user_name = ? AND view = ?"),
                                         {user, viewHead(view)})
                                   .toString();
        return stored.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } catch (const DbError &) {
        return {};
    }
}

IdResult ViewPrefs::setHidden(const QString &view, const QStringList &titles) const
{
    QStringList clean;
    for (const QString &title : titles) {
        const QString simple = title.simplified();
        if (!simple.isEmpty() && !clean.contains(simple))
            clean.append(simple);
    }
    try {
        if (clean.isEmpty()) {
            db.exec(QStringLiteral("DELETE FROM view_columns WHERE user_name = ? AND view = ?"), {user, viewHead(view)});
        } else {
            db.exec(QStringLiteral("INSERT INTO view_columns (user_name, view, hidden) VALUES (?, ?, ?) "
                                   "ON CONFLICT (user_name, view) DO UPDATE SET hidden = excluded.hidden"),
                    {user, viewHead(view), clean.join(QLatin1Char('\n'))});
        }
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
    return IdResult::success();
}

} // namespace tolmo
