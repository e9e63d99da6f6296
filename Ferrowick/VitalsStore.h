#pragma once

#include <QObject>

// The live vitals histories shown by the vitals page and the overview.
class VitalsStore : public QObject {
    Q_OBJECT
public:
    explicit VitalsStore(QObject *parent = nullptr);
};
