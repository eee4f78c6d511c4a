#pragma once

class TTavoroDataBase;
class TZUVArchiveSettings;

// Moves the archivable tasks of the database (the settings' rules, below their
// RootTasksForArchive; an empty list becomes the tree root) into the archive data file
// ArchiveFileName and, with DeleteAfterCopyToArchive, out of the database; with
// DeletePermanantly they are only deleted. The tasks travel as a CSV exchange file applied
// to a second database that holds the archive file.
//
// The steps are ordered so that a failure changes nothing: the archive file is replaced, as
// the data file is saved, only after every task to be deleted arrived in it, and the database
// loses tasks only after that. An existing archive file is opened and
// locked as the data file is: first with the database's password, then, when that is not
// the archive's, with the password question (OnAskPassword). A new archive file takes the
// database's password. Every failure is raised as TZUVExceptionNoOnlineReport
// "Could not archive Ostrivanplanner data file: " + the reason.
void ArchiveZUVDatabase(TTavoroDataBase &aDataBase, TZUVArchiveSettings &aZUVArchiveSettings);
