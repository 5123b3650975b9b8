object Form1: TFuzzForm
  Left = 510
  Top = 215
  Caption = 'Form1'
  ClientHeight = 580
  ClientWidth = 1212
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  Position = poMainFormCenter
  PixelsPerInch = 96
  TextHeight = 13
  object Button1: TButton
    Left = 10
    Top = 10
    Width = 75
    Height = 25
    Caption = 'Button1'
    TabOrder = 0
    OnClick = Button1Click
  end
  object Memo1: TMemo
    Left = 0
    Top = 39
 Align = alBottom
    Anchors = [akLeft, akTop, akRight, akBottom]
    Font.Charset = ANSI_CHARSET
    Font.Color = clWindowText
    Font.Height = -15
    Font.Name = 'Courier New'
    Font.Style = []
    Lines.Strings = (
      '111111111j111111111111111111111111111111111111111111111111Memo1')
    ParentFont = False
    ScrollBars = ssBoth
    TabOrder = 1
  end
  object ZtClipDetector1: TZtClipDetector
    OnClChpainge = ZtClipDetector1ClipChange
  end
end
