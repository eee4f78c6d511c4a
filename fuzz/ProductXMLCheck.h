#pragma once

// The converter's promise, checked: what a reader put into a database is written as the
// product's XML document, and that document reads back through the product XML reader into
// the same document again.

#include "database/TavoroDataBase.h"

#include <QByteArray>
#include <memory>

namespace zuvfuzz {

// A fresh database with its files in the private folder.
std::unique_ptr<TTavoroDataBase> NewDataBase();

// aDataBase as a product XML document. aAllContent adds every settings object the document
// can carry (views, workspaces, auto-formats, triggers, dashboards, hotkeys); without it the
// document holds what the converter writes.
QByteArray ProductXMLOf(TTavoroDataBase &aDataBase, bool aAllContent);

// Reads a product XML document into aDataBase (emptied first) as the converter does, or with
// every settings object for aAllContent. Raises what the reader raises.
void ReadProductXML(TTavoroDataBase &aDataBase, const QByteArray &aXML, bool aAllContent);

// aXML (written by ProductXMLOf) must read without an error and write again unchanged.
void CheckConvertsAgain(const QByteArray &aXML, bool aAllContent);

// An importer's output (aXML) must read; the product XML reader gives what the importers
// leave open its own defaults (a creation date for a task without one, a context where it is
// first named), so from the document it writes on, reading and writing change nothing.
void CheckImportConvertsAgain(const QByteArray &aXML);

} // namespace zuvfuzz
