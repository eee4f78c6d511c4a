#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Root of every error this system raises. Each class knows its own name because some
// user-facing texts quote it. The message can be extended in place before a rethrow.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &aMessage);
    ~Exception() override = default;

    const QString &Message() const { return FMessage; }
    void SetMessage(const QString &aMessage);
    virtual const char *ClassName() const { return "Exception"; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

#define ZUV_DECLARE_EXCEPTION(Name, Base)                                   \
    class Name : public Base                                                \
    {                                                                       \
    public:                                                                 \
        using Base::Base;                                                   \
        const char *ClassName() const override { return #Name; }            \
    };

// The text and the class name an error is reported by: an own exception's message and name,
// another's what() and "Exception".
QString ExceptionMessage(const std::exception &aError);
QString ExceptionClassName(const std::exception &aError);

// Platform-like errors.
ZUV_DECLARE_EXCEPTION(EStreamError, Exception)
ZUV_DECLARE_EXCEPTION(EReadError, EStreamError)
ZUV_DECLARE_EXCEPTION(EWriteError, EStreamError)
ZUV_DECLARE_EXCEPTION(EFileError, Exception)
ZUV_DECLARE_EXCEPTION(EEncodingError, Exception)
ZUV_DECLARE_EXCEPTION(EConvertError, Exception)
ZUV_DECLARE_EXCEPTION(EArgumentError, Exception)
ZUV_DECLARE_EXCEPTION(EXMLError, Exception)

// The library's own bases.
ZUV_DECLARE_EXCEPTION(TZUVInternalError, Exception)
ZUV_DECLARE_EXCEPTION(TZUVExceptionNoOnlineReport, Exception)
// A failure that spoils one item of a larger operation (one task of an export and the like).
ZUV_DECLARE_EXCEPTION(TZUVExceptionMinorReport, Exception)

// Import and data-file errors shared by several layers. ExImportXMLFormat ("not this
// format") is the only one the converter's dispatch swallows, so the others are its
// siblings rather than descendants.
ZUV_DECLARE_EXCEPTION(ExImportXMLFormat, Exception)
ZUV_DECLARE_EXCEPTION(ExImportExport, Exception)
// The data-file errors are the user's to read, not reports of a fault of the program.
ZUV_DECLARE_EXCEPTION(ExInvalidFileFormat, TZUVExceptionNoOnlineReport)
ZUV_DECLARE_EXCEPTION(ExNewerVersionOfFile, TZUVExceptionNoOnlineReport)
ZUV_DECLARE_EXCEPTION(ExInvalidPassword, TZUVExceptionNoOnlineReport)
ZUV_DECLARE_EXCEPTION(ExSaveError, TZUVExceptionNoOnlineReport)
ZUV_DECLARE_EXCEPTION(ExLoadError, TZUVExceptionNoOnlineReport)
ZUV_DECLARE_EXCEPTION(ExUserAbortedPasswordEntry, TZUVExceptionNoOnlineReport)
ZUV_DECLARE_EXCEPTION(ExFileNotFound, TZUVExceptionNoOnlineReport)
ZUV_DECLARE_EXCEPTION(ExFileLocked, TZUVExceptionNoOnlineReport)
