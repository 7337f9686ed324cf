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
    <name>MainWindow</name>
    <message>
        <source>Another case is being opened. Please wait until it is shown.</source>
        <translation>另一个病例正在打开，请等待其显示。</translation>
    </message>
    <message>
        <source>File save path</source>
        <translation>文件保存路径</translation>
    </message>
    <message>
        <source>Please complete the model preprocessing first</source>
        <translation>请先完成模型预处理</translation>
    </message>
    <message>
        <source>The current case will be closed. Do you want to continue?</source>
        <translation>当前病例将被关闭，是否继续？</translation>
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
