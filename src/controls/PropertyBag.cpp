/*
 * Keeps a list of key and value pairs in which each lookup goes through find, a linear search that
 * ignores letter case, so a key is held at most once.
 */
#include "PropertyBag.h"

namespace velmora {

PropertyBag::PropertyBag(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    // A key repeated in the list replaces the earlier entry in place, spelling included: "A" = 1
    // followed by "a" = 2 leaves one entry, "a" = 2.
    for (const auto &[key, value] : entries) {
        const int i = find(key);
        if (i >= 0)
            entries_[i] = {key, value};
        else
            entries_.push_back({key, value});
    }
}

int PropertyBag::find(const QString &key) const
{
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].first.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant PropertyBag::read(const QString &key, const QVariant &defaultValue) const
{
    const int i = find(key);
    return i >= 0 ? entries_[i].second : defaultValue;
}

void PropertyBag::write(const QString &key, const QVariant &value, const QVariant &defaultValue)
{
    const int i = find(key);
    // A default is not stored, so a later read with another default returns that other one.
    if (value == defaultValue) {
        if (i >= 0)
            entries_.remove(i);
        return;
    }
    if (i >= 0)
        entries_[i] = {key, value};
    else
        entries_.push_back({key, value});
}

bool PropertyBag::contains(const QString &key) const { return find(key) >= 0; }

QStringList PropertyBag::keys() const
{
    QStringList out;
    for (const auto &e : entries_)
        out << e.first;
    return out;
}

}  // namespace velmora
