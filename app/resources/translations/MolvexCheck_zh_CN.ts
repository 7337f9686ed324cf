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
    <message>
        <source>The folder cannot be written</source>
        <translation>无法写入该文件夹</translation>
    </message>
    <message>
        <source>The disk is full</source>
        <translation>磁盘已满</translation>
    </message>
    <message>
        <source>The plan is too large to be saved</source>
        <translation>方案文件过大，无法保存</translation>
    </message>
    <message>
        <source>The file cannot be written</source>
        <translation>无法写入文件</translation>
    </message>
</context>
<context>
    <name>OpenGLView</name>
    <message>
        <source>AdjustBracket</source>
        <translation>调整托槽</translation>
    </message>
    <message>
        <source>AdjustFinalPosition</source>
        <translation>调整目标位</translation>
    </message>
</context>
<context>
    <name>StepInfoPane</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CompareViewPage</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>init position</source>
        <translation>初始位</translation>
    </message>
    <message>
        <source>target position</source>
        <translation>目标位</translation>
    </message>
</context>
<context>
    <name>MultiPlanPage</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PlanSelect</source>
        <translation>方案选择</translation>
    </message>
    <message>
        <source>Plan</source>
        <translation>方案</translation>
    </message>
    <message>
        <source>leftPlan</source>
        <translation>左侧</translation>
    </message>
    <message>
        <source>planName</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rightPlan</source>
        <translation>右侧</translation>
    </message>
</context>
<context>
    <name>SectionViewPage</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The occlusal plane cannot be fitted!</source>
        <translation>无法拟合咬合平面!</translation>
    </message>
</context>
<context>
    <name>ToothMoveDataPage</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrackJawPage</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Function</source>
        <translation>功能</translation>
    </message>
    <message>
        <source>CondyleLine</source>
        <translation>髁突线</translation>
    </message>
    <message>
        <source>ShowTrajectoryLine</source>
        <translation>下颌运动轨迹</translation>
    </message>
    <message>
        <source>ShowOcclusalContact</source>
        <translation>咬合碰撞</translation>
    </message>
    <message>
        <source>Motion</source>
        <translation>运动</translation>
    </message>
    <message>
        <source>Measure_left</source>
        <translation>左侧运动</translation>
    </message>
    <message>
        <source>Measure_right</source>
        <translation>右侧运动</translation>
    </message>
    <message>
        <source>Measure_front</source>
        <translation>前伸运动</translation>
    </message>
    <message>
        <source>Measure_Retraction</source>
        <translation>后缩运动</translation>
    </message>
    <message>
        <source>Measure_Open</source>
        <translation>张口运动</translation>
    </message>
    <message>
        <source>Failed to download the Mvj file</source>
        <translation>Mvj文件下载失败</translation>
    </message>
    <message>
        <source>Failed to read the Mvj file</source>
        <translation>Mvj文件读取失败</translation>
    </message>
</context>
<context>
    <name>MultiLineInputDialog</name>
    <message>
        <source>PlanCheck</source>
        <translation>方案审核</translation>
    </message>
    <message>
        <source>inputTip</source>
        <translation>在此输入内容...</translation>
    </message>
    <message>
        <source>commit</source>
        <translation>提交</translation>
    </message>
    <message>
        <source>tip</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>contentNotEmpty</source>
        <translation>内容不能为空</translation>
    </message>
</context>
<context>
    <name>OperationInstructionsDialog</name>
    <message>
        <source>ChooseBracketTeeth</source>
        <translation>选择托槽/牙齿：</translation>
    </message>
    <message>
        <source>ClickTheMouseToSelect</source>
        <translation>鼠标单击选中</translation>
    </message>
    <message>
        <source>CancleSelectBracketTeeth</source>
        <translation>取消选择托槽/牙齿：</translation>
    </message>
    <message>
        <source>MouseClickOutside</source>
        <translation>鼠标点击非模型区域</translation>
    </message>
    <message>
        <source>OperationMethodOne</source>
        <translation>操作方式一：</translation>
    </message>
    <message>
        <source>PanelOperation</source>
        <translation>单击选中托槽/牙齿后，对应点击右上角控制面板蓝色按钮，实现托槽或牙齿位置偏移。</translation>
    </message>
    <message>
        <source>OperationMethodTwo</source>
        <translation>操作方式二：</translation>
    </message>
    <message>
        <source>OperatorOperation</source>
        <translation>单击选中托槽/牙齿后，鼠标左键选中操作轴（操作轴颜色变为黄色），按住左键进行拖动，实现托槽或牙齿位置偏移。</translation>
    </message>
    <message>
        <source>OperationInstructions</source>
        <translation>操作说明</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>确认</translation>
    </message>
</context>
</TS>
