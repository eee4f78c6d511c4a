#pragma once

#include "filters/ZuvTypInfo.h"

#include <QString>
#include <vector>

// The condition table: per field type, the conditions a rule can test, with their captions,
// script and display formats and operand types. Rules refer to a condition by its index.

struct TZUVExpressionInfo
{
    QString DisplayCondition;        // caption; "ConditionName" in rule XML
    QString PascalSrcFormat;         // %s = field name, second %s = operand in script form
    QString DisplayExpressionFormat; // same arguments, operand in display form
    PZUVTypeInfo ValueType = nullptr; // operand type; none without operand
    quint32 Index = 0;
};

// Field and value types must be registered. An index present anywhere raises; a caption
// already in the field type's list is silently not added.
void RegisterExpressionInfo(quint32 aIndex, PZUVTypeInfo aFieldType, const QString &aDisplayCondition,
                            const QString &aPascalSrcFormat, const QString &aDisplayExpressionFormat,
                            PZUVTypeInfo aValueType);
// nullptr for an index nobody registered.
const TZUVExpressionInfo *FindExpressionInfo(quint32 aIndex);
TZUVExpressionInfo GetExpressionInfo(quint32 aIndex);
PZUVTypeInfo GetExpressionValueType(quint32 aIndex);
// The conditions of one field type in registration order (empty for a type without any).
std::vector<TZUVExpressionInfo> GetExpressionInfos(PZUVTypeInfo aFieldType);
void ClearExpressionInfos();
// Registers the whole table once; later calls do nothing.
void RegisterFilterConditions();

// Formats a condition's script or display format with the field name and the operand text.
// Understands "%s", "%<n>:s" (argument n, then on from n + 1) and "%%"; anything else, or a
// missing argument, raises EConvertError.
QString FormatCondition(const QString &aFormat, const QString &aFieldName, const QString &aValue);
