/*
 * Builds an object that holds nothing beyond its QObject parent link.
 */
#include "Ferrowick/VitalsStore.h"

VitalsStore::VitalsStore(QObject *parent) : QObject(parent) {}
