<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- The keys stay untranslated on purpose: the program shows them as they are. -->
<context>
    <name>mVMainWnd</name>
    <message>
        <source>MainWindow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EnsureClose?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mVReviewPlanForm</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ExportMP4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ExportMP4Running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AninimationExportFinish</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AnimationExportFailed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
