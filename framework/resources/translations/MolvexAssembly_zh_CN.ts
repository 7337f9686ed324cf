<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>mVMainWnd</name>
    <message>
        <source>MainWindow</source>
        <translation>主窗口</translation>
    </message>
    <message>
        <source>EnsureClose?</source>
        <translation>确定关闭吗？</translation>
    </message>
</context>
<context>
    <name>mVReviewPlanForm</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
    <message>
        <source>ExportMP4</source>
        <translation>导出MP4视频</translation>
    </message>
    <message>
        <source>ExportMP4Running</source>
        <translation>视频正在导出，请稍候</translation>
    </message>
    <message>
        <source>AninimationExportFinish</source>
        <translation>动画导出完成</translation>
    </message>
    <message>
        <source>AnimationExportFailed</source>
        <translation>动画导出失败</translation>
    </message>
    <message>
        <source>AnimationExportCutShort</source>
        <translation>动画导出被中断，未保存视频</translation>
    </message>
    <message>
        <source>The views cannot be captured</source>
        <translation>无法截取视图画面</translation>
    </message>
    <message>
        <source>The disk is full</source>
        <translation>磁盘已满</translation>
    </message>
    <message>
        <source>The folder cannot be written</source>
        <translation>无法写入该文件夹</translation>
    </message>
    <message>
        <source>The file cannot be written</source>
        <translation>无法写入该文件</translation>
    </message>
    <message>
        <source>The file name does not end in .mp4</source>
        <translation>文件名不是 .mp4 视频</translation>
    </message>
    <message>
        <source>The video cannot be encoded</source>
        <translation>视频无法编码</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>%1_%2_%3_ProduceOrder.xlsx</source>
        <translation>%1_%2_%3_生产订单.xlsx</translation>
    </message>
</context>
<context>
    <name>mVRestfulApi</name>
    <message>
        <source>Download Order Success</source>
        <translation>订单下载成功</translation>
    </message>
    <message>
        <source>Download Order Failed</source>
        <translation>订单下载失败</translation>
    </message>
    <message>
        <source>Exporting the production order...</source>
        <translation>正在导出生产订单…</translation>
    </message>
    <message>
        <source>Saved as %1</source>
        <translation>文件已保存为：%1</translation>
    </message>
    <message>
        <source>The patient or the order has no name to save the file under</source>
        <translation>患者或订单没有可用作文件名的名称</translation>
    </message>
    <message>
        <source>No work folder is set</source>
        <translation>未设置工作文件夹</translation>
    </message>
    <message>
        <source>The server&apos;s reply is not a spreadsheet</source>
        <translation>服务器的回复不是电子表格</translation>
    </message>
    <message>
        <source>The file could not be written: %1</source>
        <translation>无法写入文件：%1</translation>
    </message>
</context>
<context>
    <name>mVWebWidget</name>
    <message>
        <source>The workbench could not be loaded</source>
        <translation>工作台无法打开</translation>
    </message>
    <message>
        <source>The server cannot be reached. Check the network connection, then press Refresh page to load the workbench again.</source>
        <translation>无法连接服务器。请检查网络连接，然后点击“刷新页面”重新打开工作台。</translation>
    </message>
    <message>
        <source>The workbench page has stopped</source>
        <translation>工作台页面已停止运行</translation>
    </message>
    <message>
        <source>The page ended unexpectedly. Press Refresh page to load the workbench again.</source>
        <translation>页面意外终止。请点击“刷新页面”重新打开工作台。</translation>
    </message>
</context>
</TS>
