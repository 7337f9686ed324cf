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
    <name>CephMeasurePage</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>对比度</translation>
    </message>
    <message>
        <source>analysis method</source>
        <translation>分析方法</translation>
    </message>
    <message>
        <source>Jarabak</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ricketts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WCSS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Steiner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tweed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PKU</source>
        <translation type="unfinished"></translation>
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
    <name>FaceProfileMeasurePage</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>natural head position</source>
        <translation>自然头位</translation>
    </message>
</context>
<context>
    <name>FaceProportionMeasurePage</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>natural head position</source>
        <translation>自然头位</translation>
    </message>
</context>
<context>
    <name>ImageMeasurePage</name>
    <message>
        <source>Measurement not completed!</source>
        <translation>未完成测量！</translation>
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
