/*
 * Checks that abbreviatingHome puts a tilde only for a leading home path that ends at a folder
 * boundary.
 */
#include "Ferrowick/features/clean/HomePath.h"

#include "common/Table.h"

#include <gtest/gtest.h>

TEST(HomePath, TildeStandsOnlyForTheHomeAndWhatLiesBelowIt)
{
    struct Row {
        const char *path;
        const char *home;
        const char *shown;
    };
    // "/home/ann2/x" begins with the letters of the home but stays whole; a home of "/" or an
    // empty one shortens nothing.
    TestTable::forEach<Row>(
        {
            {"/home/ann", "/home/ann", "~"},
            {"/home/ann/Downloads/x.zip", "/home/ann", "~/Downloads/x.zip"},
            {"/home/ann/backup/home/ann/x", "/home/ann", "~/backup/home/ann/x"},
            {"/home/ann2/x", "/home/ann", "/home/ann2/x"},
            {"/mnt/home/ann/x", "/home/ann", "/mnt/home/ann/x"},
            {"/etc/x", "/", "/etc/x"},
            {"/etc/x", "", "/etc/x"},
        },
        [](const Row &r) { EXPECT_EQ(abbreviatingHome(r.path, r.home), QString::fromUtf8(r.shown)); });
}
