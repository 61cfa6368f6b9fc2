#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <initializer_list>
#include <utility>

namespace velmora {

// The stored description of a control on its form: key -> value. Keys are matched without regard
// to letter case and keep the spelling they were written with. A control reads every key with its
// default and writes only the values that differ from it.
class PropertyBag {
public:
    PropertyBag() = default;
    PropertyBag(std::initializer_list<std::pair<QString, QVariant>> entries);

    // The stored value of key, or defaultValue when none is stored.
    QVariant read(const QString &key, const QVariant &defaultValue = {}) const;
    // Stores value under key, or removes the key when value equals defaultValue.
    void write(const QString &key, const QVariant &value, const QVariant &defaultValue);

    bool contains(const QString &key) const;
    // The stored keys as they were spelled, in the order they were first written.
    QStringList keys() const;
    int size() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.isEmpty(); }

private:
    int find(const QString &key) const;
    QVector<std::pair<QString, QVariant>> entries_;
};

}  // namespace velmora
