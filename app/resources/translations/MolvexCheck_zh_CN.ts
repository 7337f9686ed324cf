<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AutoUpdateForm</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MolvexCheck更新程序</source>
        <translation>MolvexCheck更新程序</translation>
    </message>
</context>
<context>
    <name>ClinicGuidePane</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other operating instructions</source>
        <translation>其他操作说明</translation>
    </message>
</context>
<context>
    <name>ModelView</name>
    <message>
        <source>Select a solution to save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scheme saving failure</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StepInfoPane</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
